// DOS services: the clock, the environment, drive C: and the memory allocator.
//
// The clock: the time of day advances in system clock ticks of 65536 / 1193180 s,
// counted from the start time (which it shows exactly at virtual time 0). Ticks follow
// virtual time and are never lost, also while interrupts stay off. Hundredths are those
// of the tick-stepped time. Past midnight the date moves on one day. The calendar time
// is the date and the time of day as seconds since 1970-01-01 00:00 UTC.
// The environment is the host's, given as "NAME=value" entries (dos_path.h shows JOX and
// PATH in drive C: form). Files: see dos_path.h.
// Memory: blocks are counted in 16-byte paragraphs against a ceiling of memory_kb.
// The console services and exit live in the seam (they need the BIOS and the trace).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/seam.h"

namespace pc {

class Dos {
  public:
    static constexpr std::int64_t kDay_s = 86'400;

    Dos(std::int64_t start_calendar_s, std::uint32_t memory_kb,
        std::vector<std::string> environment, std::string host_cwd);

    // --- clock ---
    // Whole ticks since start at virtual time t_ns.
    static std::int64_t ticks_at(std::int64_t t_ns);
    dos::Time time(std::int64_t t_ns) const;
    dos::Date date(std::int64_t t_ns) const;
    std::int64_t calendar(std::int64_t t_ns) const;

    // --- environment and files ---
    std::optional<std::string> getenv(std::string_view name) const;
    bool file_exists(std::string_view path) const;
    std::string current_directory() const;
    std::vector<std::string> find_files(std::string_view pattern) const;
    std::string host_path(std::string_view dos_path) const;  // "" where it names nothing
    const std::string& host_cwd() const { return host_cwd_; }

    // --- memory ---
    std::optional<dos::Memory> allocate(std::uint32_t bytes);
    void free(dos::Memory& block);
    std::uint64_t bytes_free() const { return (ceiling_paragraphs_ - used_paragraphs_) * 16; }

  private:
    struct Reading {
        std::int64_t day;     // days since 1970-01-01
        std::int64_t tod_ns;  // time of day
    };
    Reading reading(std::int64_t t_ns) const;

    std::int64_t start_day_;
    std::int64_t start_tod_ns_;
    std::uint64_t ceiling_paragraphs_;
    std::uint64_t used_paragraphs_ = 0;
    std::vector<std::string> environment_;
    std::string host_cwd_;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), and back.
dos::Date date_from_days(std::int64_t days);
std::int64_t days_from_date(int year, int month, int day);

}  // namespace pc
