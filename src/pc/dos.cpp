/*
 * Answers DOS service calls from virtual time and host data. Clock calls go through reading, which
 * rounds virtual time down to whole ticks and adds the start time; time, date and calendar only
 * reformat its result. Environment values and file names pass through the dos_path helpers with
 * the host directory. allocate and free share one paragraph count, so each block must be freed at
 * the size it was allocated with.
 */
#include "pc/dos.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>

#include "pc/clock.h"
#include "pc/dos_path.h"

namespace pc {

namespace {

constexpr std::int64_t kDay_ns = Dos::kDay_s * kSecond_ns;

// Rounds down where C++ division rounds toward zero: -1 / 86400 must give day -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

dos::Date date_from_days(std::int64_t days) {
    // Civil from days: eras of 400 years starting on 0000-03-01.
    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 0 has era 4 and doe 135080, which gives
    // yoe 369 and doy 306: 1 January 1970.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so the leap day ends the year; five months from March span 153
    // days.
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    std::int64_t weekday = ((days % 7 + 7) % 7 + 4) % 7;  // 1970-01-01 was a Thursday
    return dos::Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                     static_cast<int>(weekday)};
}

// Inverse of date_from_days. January and February belong to the previous year: 1970-01-01 has y =
// 1969, mp = 10 and doy = 306, and comes out as 0.
std::int64_t days_from_date(int year, int month, int day) {
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    std::int64_t era = floor_div(y, 400);
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = month > 2 ? month - 3 : month + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Dos::Dos(std::int64_t start_calendar_s, std::uint32_t memory_kb,
         std::vector<std::string> environment, std::string host_cwd)
    : start_day_(floor_div(start_calendar_s, kDay_s)),
      start_tod_ns_((start_calendar_s - floor_div(start_calendar_s, kDay_s) * kDay_s) * kSecond_ns),
      ceiling_paragraphs_(std::uint64_t{memory_kb} * 1024 / 16),
      environment_(std::move(environment)),
      host_cwd_(std::move(host_cwd)) {}

std::int64_t Dos::ticks_at(std::int64_t t_ns) {
    if (t_ns <= 0) return 0;
    // In 64 bits this product would overflow after little more than two hours of virtual time.
    __int128 cycles = static_cast<__int128>(t_ns) * kTimerInput_hz;
    return static_cast<std::int64_t>(cycles / (static_cast<__int128>(kTickCycles) * kSecond_ns));
}

Dos::Reading Dos::reading(std::int64_t t_ns) const {
    // Computed from the total tick count rather than by adding up kTick_ns, whose rounding error
    // would grow with each tick.
    __int128 elapsed =
        static_cast<__int128>(ticks_at(t_ns)) * kTickCycles * kSecond_ns / kTimerInput_hz;
    __int128 total = elapsed + start_tod_ns_;
    return Reading{start_day_ + static_cast<std::int64_t>(total / kDay_ns),
                   static_cast<std::int64_t>(total % kDay_ns)};
}

dos::Time Dos::time(std::int64_t t_ns) const {
    // Hundredths since midnight, rounded down: one tick after midnight, 54,925,493 ns, shows as 5.
    std::int64_t centis = reading(t_ns).tod_ns / (10 * kMillisecond_ns);
    return dos::Time{static_cast<int>(centis / 360000), static_cast<int>(centis / 6000 % 60),
                     static_cast<int>(centis / 100 % 60), static_cast<int>(centis % 100)};
}

dos::Date Dos::date(std::int64_t t_ns) const {
    return date_from_days(reading(t_ns).day);
}

std::int64_t Dos::calendar(std::int64_t t_ns) const {
    Reading r = reading(t_ns);
    return r.day * kDay_s + r.tod_ns / kSecond_ns;
}

std::optional<std::string> Dos::getenv(std::string_view name) const {
    for (const std::string& entry : environment_) {
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        // The name must match exactly, case included, and the first matching entry wins.
        if (std::string_view(entry).substr(0, eq) == name) {
            return dos_environment_value(name, std::string_view(entry).substr(eq + 1), host_cwd_);
        }
    }
    return std::nullopt;
}

bool Dos::file_exists(std::string_view path) const {
    std::optional<std::string> host = to_host_path(path, host_cwd_);
    if (!host) return false;
    std::error_code ec;
    // The error_code form reports failure without throwing; an error counts as not found.
    return std::filesystem::exists(*host, ec) && !ec;
}

std::string Dos::current_directory() const {
    return to_dos_path(host_cwd_, host_cwd_);
}

std::vector<std::string> Dos::find_files(std::string_view pattern) const {
    return find_matching_files(pattern, host_cwd_);
}

std::string Dos::host_path(std::string_view dos_path) const {
    return to_host_path(dos_path, host_cwd_).value_or(std::string());
}

std::optional<dos::Memory> Dos::allocate(std::uint32_t bytes) {
    std::uint64_t paragraphs = (std::uint64_t{bytes} + 15) / 16;
    // Rounded up, so 17 bytes take 2 paragraphs. The used count never exceeds the ceiling, so the
    // subtraction cannot wrap.
    if (paragraphs > ceiling_paragraphs_ - used_paragraphs_) return std::nullopt;
    try {
        dos::Memory block{std::vector<std::uint8_t>(bytes)};
        // Counted only once the block exists, so a failed host allocation leaves the count
        // unchanged.
        used_paragraphs_ += paragraphs;
        return block;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void Dos::free(dos::Memory& block) {
    std::uint64_t paragraphs = (std::uint64_t{block.bytes.size()} + 15) / 16;
    // The limit keeps the unsigned count from wrapping below 0. Emptying the block afterwards
    // makes a second free of it subtract nothing.
    used_paragraphs_ -= std::min(paragraphs, used_paragraphs_);
    block.bytes = {};
}

}  // namespace pc
