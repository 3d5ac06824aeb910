/*
 * Checks each named list, or each list inside an archive, and writes its problems and a summary as
 * plain or JSON lines. run_check asks for the contents of a path, opens each list as a ByteSource
 * and gives it to check_source, which chooses the diff or the list checker from the first bytes
 * and streams everything through it. The result is formatted in full before it is written. A list
 * that fails only sets the exit status and the run goes on, while failed output ends the run.
 */
#include "app/check_run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "check/diff_checker.h"
#include "check/list_checker.h"
#include "classic/driver.h"
#include "diffs/nodediff.h"
#include "input/archive_source.h"
#include "output/control_escape.h"
#include "output/descriptor_write.h"
#include "records/text_encoding.h"

namespace vork::lists {
namespace {

constexpr std::size_t kReadSize = std::size_t{256} * 1024;

// Messages are best effort: there is nowhere to report that they failed.
void tell(int fd, std::string_view text) { write_whole(fd, text); }

void put_json_string(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Six characters and the terminating null fit in the eight bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out.append(escape);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

const char* severity_name(Severity severity) {
  return severity == Severity::error ? "error" : "warning";
}

// One list to check: the file and, in an archive, the member.
struct Checked {
  // Both members are references, so the path and the member must outlive this object; run_check
  // builds one for each pass of its loop.
  const std::string& file;
  const std::optional<std::string>& member;

  // As a compiler names where it is: FILE, or FILE(MEMBER) in an archive.
  std::string place() const {
    std::string text = escape_controls(file);
    if (member) {
      text += '(';
      text += escape_controls(*member);
      text += ')';
    }
    return text;
  }
  void put_json_names(std::string& out) const {
    out += "{\"file\":";
    put_json_string(out, name_to_utf8(file));
    out += ",\"member\":";
    if (member) {
      put_json_string(out, name_to_utf8(*member));
    } else {
      out += "null";
    }
  }
};

std::string format_text(const Checked& list, const CheckResult& result) {
  std::string out;
  const std::string place = list.place();
  for (const Problem& problem : result.problems) {
    out += place;
    out += ':';
    out += std::to_string(problem.line);
    out += ": ";
    out += severity_name(problem.severity);
    out += ": ";
    out += problem.rule;
    out += ": ";
    out += problem.message;
    out += '\n';
  }
  // The summary line is written even when there are no problems. One error, no warnings and 250
  // entries give "FILE: 1 error, 0 warnings, 250 entries": zero takes the plural.
  const std::uint64_t errors = result.count(Severity::error);
  const std::uint64_t warnings = result.count(Severity::warning);
  const auto count = [&out](std::uint64_t n, const char* one,
                            const char* many) {
    out += std::to_string(n);
    out += n == 1 ? one : many;
  };
  out += place;
  out += ": ";
  count(errors, " error, ", " errors, ");
  count(warnings, " warning, ", " warnings, ");
  if (result.is_diff) {
    count(result.commands, " command\n", " commands\n");
  } else {
    count(result.entries, " entry\n", " entries\n");
  }
  return out;
}

std::string format_json(const Checked& list, const CheckResult& result) {
  std::string out;
  for (const Problem& problem : result.problems) {
    list.put_json_names(out);
    out += ",\"line\":";
    out += std::to_string(problem.line);
    out += ",\"severity\":\"";
    out += severity_name(problem.severity);
    out += "\",\"rule\":\"";
    // The rule goes between the quotes unescaped, so it must hold no quote, backslash or control
    // character; the message below is converted and escaped.
    out += problem.rule;
    out += "\",\"message\":";
    put_json_string(out, latin1_to_utf8(problem.message));
    out += "}\n";
  }
  list.put_json_names(out);
  // The kind also decides the last key of the summary: a diff reports "commands", a list
  // "entries".
  out += result.is_diff ? ",\"kind\":\"diff\"" : ",\"kind\":\"list\"";
  out += ",\"errors\":";
  out += std::to_string(result.count(Severity::error));
  out += ",\"warnings\":";
  out += std::to_string(result.count(Severity::warning));
  out += result.is_diff ? ",\"commands\":" : ",\"entries\":";
  out += std::to_string(result.is_diff ? result.commands : result.entries);
  out += "}\n";
  return out;
}

// Reads `source` through the checker that its first bytes call for.
std::optional<CheckResult> check_source(ByteSource& source,
                                        std::string& reason) {
  // 256 KiB is kept off the stack. The array is left uninitialised, so only the bytes a read has
  // reported may be looked at.
  std::unique_ptr<std::array<char, kReadSize>> buffer(
      new std::array<char, kReadSize>);
  // The first read tells a diff from a list; a few hundred bytes do, and a
  // short read is read on up to them.
  constexpr std::size_t kHead = 4096;
  std::size_t filled = 0;
  bool ended = false;
  // Each read lands behind the one before, so short reads add up: at 1000 bytes a time, five reads
  // pass the 4096 mark. A shorter source leaves through `ended`, which also keeps the second loop
  // from reading past the end again.
  while (filled < kHead) {
    const long got = source.read(buffer->data() + filled, kReadSize - filled);
    if (got < 0) {
      reason = source.failure_reason();
      return std::nullopt;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  const bool diff = is_nodediff(std::string_view(buffer->data(), filled));
  // A few threads are enough to check as fast as a list is read.
  constexpr unsigned kMostThreads = 8;
  // hardware_concurrency may return 0 when the number is unknown, which the clamp raises to 1; 32
  // becomes 8.
  ListChecker list_checker(
      std::clamp(std::thread::hardware_concurrency(), 1U, kMostThreads));
  DiffChecker diff_checker;
  const auto add = [&](std::string_view bytes) {
    if (diff) {
      diff_checker.add(bytes);
    } else {
      list_checker.add(bytes);
    }
  };
  // The bytes that settled the kind are part of the content too, and must reach the checker before
  // the next read overwrites the buffer.
  add(std::string_view(buffer->data(), filled));
  while (!ended) {
    const long got = source.read(buffer->data(), kReadSize);
    if (got < 0) {
      reason = source.failure_reason();
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    add(std::string_view(buffer->data(), static_cast<std::size_t>(got)));
  }
  return diff ? diff_checker.finish() : list_checker.finish();
}

}  // namespace

int run_check(const std::vector<std::string>& paths, bool json, int out_fd,
              int err_fd) {
  if (paths.empty()) {
    tell(err_fd, "usage: vork --check [--json] LIST...\n");
    return kExitUsage;
  }
  // From here the status can only go from success to failure; a later list without errors does not
  // reset it.
  int status = kExitReport;
  for (const std::string& path : paths) {
    const Contents contents = list_contents(path);
    if (!contents.ok()) {
      tell(err_fd, "vork:  " + escape_controls(path) + ": " +
                       (contents.failure == ListFailure::cannot_open
                            ? "cannot be opened: "
                            : "cannot be read: ") +
                       contents.reason + "\n");
      status = kExitFailure;
      continue;
    }
    for (const std::optional<std::string>& member : contents.lists) {
      const Checked list{path, member};
      try {
        std::string reason;
        std::unique_ptr<ByteSource> source = open_list(path, member, reason);
        std::optional<CheckResult> result;
        // `reason` comes from open_list when there is no source and from check_source otherwise,
        // and the message below tells the two apart by testing `source`.
        if (source) {
          result = check_source(*source, reason);
        }
        if (!result) {
          tell(err_fd,
               "vork:  " + list.place() + ": " +
                   (source ? "cannot be read: " : "cannot be opened: ") +
                   reason + "\n");
          status = kExitFailure;
          continue;
        }
        // Warnings alone leave the status as it is.
        if (result->count(Severity::error) > 0) {
          status = kExitFailure;
        }
        const std::string out =
            json ? format_json(list, *result) : format_text(list, *result);
        if (const DescriptorWrite written = write_whole(out_fd, out);
            !written) {
          tell(err_fd, "vork:  the check could not be written\n");
          return kExitFailure;
        }
      } catch (const std::bad_alloc&) {
        // Running out of memory costs only this list: its source and buffers were released as the
        // exception left the block, and the loop goes on to the next.
        tell(err_fd, "vork:  " + list.place() + ": out of memory\n");
        status = kExitFailure;
      }
    }
  }
  return status;
}

}  // namespace vork::lists
