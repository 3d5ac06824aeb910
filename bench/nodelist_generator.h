#pragma once

// Generates large nodelists shaped like real FidoNet lists, for benchmarks:
// a comment header, Zone, Region and Host lines with their nets, Hub, Pvt,
// Hold and Down lines among the plain entries, names, places and operators,
// phone numbers such as 1-416-555-0123 or 49-69-1234567 (about a quarter
// -Unpublished-, some repeated), a speed from 300 to 33600 and 3 to 12
// flags. The same seed gives the same bytes. With `ascending` every
// published number is greater, byte by byte, than every one before it, and
// none repeats.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vork_bench {

struct GeneratorOptions {
  long long entries = 1000;
  std::uint64_t seed = 1;
  bool ascending = false;
  unsigned dup_percent = 5;
};

// splitmix64: small, fast, and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr const char* kAdjectives[] = {
    "Silver", "Black",    "Blue",     "Golden",  "Hidden", "Lost",
    "Iron",   "Midnight", "Northern", "Rusty",   "Cosmic", "Digital",
    "Quiet",  "Frozen",   "Emerald",  "Thunder", "Lonely", "Crystal"};
constexpr const char* kNouns[] = {"Wire",   "BBS",    "Lagoon", "Gate",
                                  "Modem",  "Tower",  "Cave",   "Harbour",
                                  "Dreams", "Valley", "Den",    "Outpost"};
constexpr const char* kPlaces[] = {
    "Toronto_ON", "Ottawa_ON", "Boston_MA", "Austin_TX", "Denver_CO",
    "Frankfurt",  "Hamburg",   "Amsterdam", "Stockholm", "Leeds",
    "Sydney_NSW", "Auckland",  "Moscow",    "Sao_Paulo", "Tokyo"};
constexpr const char* kFirstNames[] = {"Ann", "Bob", "Carl", "Dora", "Ed",
                                       "Fay", "Gus", "Hal",  "Ida",  "Jan"};
constexpr const char* kLastNames[] = {"Carter", "Miller", "Jensen", "Smith",
                                      "Weber",  "Olsen",  "Young",  "Berg"};
constexpr const char* kSpeeds[] = {"300",   "1200",  "2400",  "2400",
                                   "9600",  "9600",  "9600",  "14400",
                                   "19200", "28800", "33600", "4800"};
constexpr const char* kFlags[] = {"CM",
                                  "XA",
                                  "MO",
                                  "HST",
                                  "H16",
                                  "V32",
                                  "V32B",
                                  "V32b",
                                  "V42",
                                  "V42B",
                                  "MNP",
                                  "PEP",
                                  "V34",
                                  "VFC",
                                  "hst",
                                  "IBN",
                                  "INA:fido.example"};

// Phone number `value` (below 10^10): ascending values give ascending
// numbers when `one_shape` is set; otherwise the shape varies by value.
std::string phone(std::uint64_t value, bool one_shape) {
  char text[32];
  const unsigned shape = one_shape ? 0 : static_cast<unsigned>(value % 3);
  const auto part = [&](std::uint64_t divisor, std::uint64_t modulus) {
    return static_cast<unsigned>((value / divisor) % modulus);
  };
  if (shape == 0) {
    std::snprintf(text, sizeof text, "1-%03u-%03u-%04u", part(10000000, 1000),
                  part(10000, 1000), part(1, 10000));
  } else if (shape == 1) {
    std::snprintf(text, sizeof text, "49-%02u-%07u", part(10000000, 100),
                  part(1, 10000000));
  } else {
    std::snprintf(text, sizeof text, "61-%u-%04u-%04u", part(100000000, 9) + 1,
                  part(10000, 10000), part(1, 10000));
  }
  return text;
}

// Appends the whole list to `out`; returns the count of distinct published
// numbers.
inline long long generate_nodelist(const GeneratorOptions& options,
                                   std::string& out) {
  Random random(options.seed);
  out +=
      ";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003\n"
      ";A\n;A Generated for benchmarks; every system in it is invented.\n"
      ";S\n;\n";
  std::vector<std::string> published;  // for repeats
  std::uint64_t next_number = 0;
  long long distinct = 0;
  int zone = 0, region = 0, node = 0;
  char line[512];
  for (long long entry = 0; entry < options.entries; ++entry) {
    const char* keyword = "";
    int number = 0;
    bool new_section = false;
    if (entry % 20000 == 0) {
      keyword = "Zone";
      number = ++zone;
      new_section = true;
    } else if (entry % 2000 == 0) {
      keyword = "Region";
      number = region = zone * 10 + static_cast<int>(random.below(9)) + 1;
      new_section = true;
    } else if (entry % 100 == 0) {
      keyword = "Host";
      number = region * 10 + static_cast<int>(random.below(9));
      node = 0;
      new_section = true;
    } else if (entry % 25 == 0) {
      keyword = "Hub";
      number = ++node * 100;
    } else {
      const std::uint64_t kind = random.below(100);
      keyword = kind < 4 ? "Pvt" : kind < 6 ? "Hold" : kind < 8 ? "Down" : "";
      number = ++node;
    }
    if (new_section) {
      out += ";\n";
    }

    std::string phone_number;
    if (keyword[0] == 'P' || (keyword[0] == '\0' && random.chance(25))) {
      phone_number = "-Unpublished-";
    } else if (!options.ascending && !published.empty() &&
               random.chance(options.dup_percent)) {
      phone_number = published[random.below(published.size())];
    } else {
      // A bijection of the counter scatters numbers unless they ascend.
      const std::uint64_t value =
          options.ascending
              ? next_number
              : (next_number * 2654435761ULL + 12345) % 10000000000ULL;
      ++next_number;
      phone_number = phone(value, options.ascending);
      if (!options.ascending && published.size() < 1000000) {
        published.push_back(phone_number);
      }
      ++distinct;
    }

    int length = std::snprintf(
        line, sizeof line, "%s,%d,%s_%s,%s,%s_%s,%s,%s", keyword, number,
        random.pick(kAdjectives), random.pick(kNouns), random.pick(kPlaces),
        random.pick(kFirstNames), random.pick(kLastNames), phone_number.c_str(),
        random.pick(kSpeeds));
    out.append(line, static_cast<std::size_t>(length));
    const std::uint64_t flags = 3 + random.below(10);
    for (std::uint64_t f = 0; f < flags; ++f) {
      out += ',';
      out += random.pick(kFlags);
    }
    out += '\n';
  }
  out += ";S End of list\n\x1a";
  return distinct;
}

}  // namespace vork_bench
