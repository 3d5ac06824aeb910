#pragma once

// The test program's own operator new, which can be made to fail one
// chosen allocation: linked in, it stands for the library's everywhere in
// the program.

#include <cstdint>
#include <thread>

namespace vork::testing_support {

// From now on, off the thread `spared`, allocation number `fail_at`
// (counted from 1) fails, and every allocation there is counted; 0 fails
// none.
void fail_allocation(std::uint64_t fail_at, std::thread::id spared);
// Allocations fail no more, and are no longer counted.
void stop_failing_allocations();
// The allocations counted since fail_allocation.
std::uint64_t counted_allocations();

// For the replaced operator new: whether this allocation is to fail.
bool allocation_fails();

}  // namespace vork::testing_support
