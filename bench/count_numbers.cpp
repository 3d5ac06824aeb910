// Prints how many distinct phone numbers a nodelist registers, as the
// line reader and the register count them (the empty number, which the
// register holds from its start, not included):
//
//   count_numbers NODELIST

#include <cstdio>
#include <memory>

#include "count/analysis.h"
#include "register/allocator.h"
#include "register/phone_register.h"
#include "text/byte_source.h"
#include "text/nodelist_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: count_numbers NODELIST\n", stderr);
    return 2;
  }
  vork::FileOpener files;
  const std::unique_ptr<vork::ByteSource> source = files.open(argv[1]);
  if (!source) {
    std::fprintf(stderr, "count_numbers: cannot open %s\n", argv[1]);
    return 1;
  }
  vork::HeapAllocator heap;
  vork::PhoneRegister phones(heap, 1);
  const auto reader = std::make_unique<vork::NodelistReader>(*source);
  vork::Analysis analysis;
  if (!phones.init_register() ||
      vork::analyse(*reader, phones, nullptr, {}, analysis) !=
          vork::AnalysisEnd::complete) {
    std::fprintf(stderr, "count_numbers: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", phones.size() - 1);
  return 0;
}
