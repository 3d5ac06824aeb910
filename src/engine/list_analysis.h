#pragma once

// The analysis of a list as the faces ask for it: a byte source, an
// observer and options in, the Analysis out, with how it ended.

#include <cstdint>
#include <memory>
#include <optional>

#include "count/analysis.h"
#include "engine/parallel_analysis.h"
#include "engine/thread_starter.h"
#include "register/allocator.h"
#include "register/phone_partitions.h"
#include "text/byte_source.h"

namespace vork {

// How a list is read: in slices (the program's way), or line by line with
// NodelistReader on the calling thread, the way every figure is held to.
enum class Engine { slices, reference };

// The most parts the phone-number register is split into, however many
// threads read.
inline constexpr unsigned kMostRegisterParts = 256;

struct AnalysisSetup {
  Allocator* allocator = nullptr;  // every block of the pass; null: the heap
  std::uint64_t hash_seed = 0;     // of the phone-number register
  bool census = false;
  // Threads that may read the list at once; 1 reads it on the calling
  // thread alone.
  unsigned jobs = 1;
  SliceSettings slicing{};
  Engine engine = Engine::slices;
  ThreadStarter* threads = nullptr;  // null: the system's
};

// Analyses one list, building its register itself. A thread, a stack or
// a thread's heap that cannot be had is done without: the list is read
// with the threads there are, down to the calling one alone, and gives the
// same analysis and tells the observer the same figures. Out of memory
// means that one thread could not read it either.
class ListAnalyser {
 public:
  explicit ListAnalyser(const AnalysisSetup& setup);
  ListAnalyser(const ListAnalyser&) = delete;
  ListAnalyser& operator=(const ListAnalyser&) = delete;
  ~ListAnalyser();

  // Takes the register's first block, the one every pass needs; false when
  // there is no memory for it. The classic run takes it before it prints
  // anything, so that without it the message is all it prints; analyse
  // takes it when it has not been taken.
  bool take_root();

  // Reads `source` to its end, telling `observer` (if any) the location
  // once before the first line and after every line that changed it. Once
  // for each analyser.
  Analysis analyse(ByteSource& source, LocationObserver* observer);

 private:
  bool make_register(unsigned parts);
  void analyse_by_line(ByteSource& source, LocationObserver* observer,
                       Analysis& result);
  void analyse_in_turn(ByteSource& source, LocationObserver* observer,
                       Analysis& result);
  void analyse_in_windows(PositionalSource& source, LocationObserver* observer,
                          Analysis& result);

  AnalysisSetup setup_;
  AnalysisOptions options_;
  Allocator& allocator_;
  ThreadStarter& starter_;
  std::optional<PhonePartitions> phones_;
};

// The one call: analyses `source` as `setup` says.
Analysis analyse_list(ByteSource& source, LocationObserver* observer,
                      const AnalysisSetup& setup);

}  // namespace vork
