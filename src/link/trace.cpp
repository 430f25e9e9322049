// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace vfd::link {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Values outside the enum give an empty name.
const char* eventName(TraceEvent event) {
    switch (event) {
        case TraceEvent::Open:
            return "open";
        case TraceEvent::OpenFailed:
            return "open failed";
        case TraceEvent::Close:
            return "close";
        case TraceEvent::Settings:
            return "settings";
        case TraceEvent::Write:
            return "write";
        case TraceEvent::Read:
            return "read";
        case TraceEvent::Note:
            return "note";
    }
    return "";
}

// A UTC timestamp with six digits of microseconds. For example, 1'500'000 gives
// 1970-01-01T00:00:01.500000Z.
std::string timeStamp(std::int64_t unixUs) {
    const auto seconds = static_cast<std::time_t>(unixUs / kMicrosPerSecond);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string micros = std::to_string(unixUs % kMicrosPerSecond);
    // The padding keeps the fraction in microseconds: 42 becomes "000042", not ".42".
    micros.insert(0, 6 - micros.size(), '0');
    return std::string(text, n) + "." + micros + "Z";
}

// This reads the wall clock, not a steady one, so the times in a log can jump when the system
// clock is set.
std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Uppercase hex pairs separated by spaces, then a column that shows printable ASCII (0x20 to 0x7E)
// as itself and any other byte as '.'. For example, {0x41, 0x0A} gives "41 0A  |A.|".
std::string hexWithCharacters(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    std::string shown;
    hex.reserve(bytes.size() * 3);
    shown.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (!hex.empty()) {
            hex.push_back(' ');
        }
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
        shown.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
    }
    return hex + "  |" + shown + "|";
}

// Fields are separated by two spaces. A byte count and a dump are added only for writes and reads.
std::string traceLine(std::int64_t unixUs, std::string_view port, TraceEvent event,
                      std::span<const std::uint8_t> bytes, std::string_view text) {
    std::string line = timeStamp(unixUs);
    line += "  ";
    line += port;
    line += "  ";
    line += eventName(event);
    if (event == TraceEvent::Write || event == TraceEvent::Read) {
        line += "  " + std::to_string(bytes.size()) + "  " + hexWithCharacters(bytes);
    }
    if (!text.empty()) {
        line += "  ";
        // One event a line, whatever the system's words hold.
        for (const char c : text) {
            line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        }
    }
    return line;
}

std::unique_ptr<TraceLog> TraceLog::open(const std::string& path, std::string& error) {
    // Append mode keeps earlier runs' lines in the file, and binary mode stops any newline
    // translation. On failure, `error` gets the system's text and the result is null.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TraceLog>(new TraceLog(file));
}

TraceLog::~TraceLog() {
    std::fclose(file_);
}

void TraceLog::record(std::string_view port, TraceEvent event, std::span<const std::uint8_t> bytes,
                      std::string_view text) {
    // The line is built outside the lock. Only the write and the flush are serialised, so lines
    // from different threads never interleave, and each line is handed to the system as soon as it
    // is recorded.
    const std::string line = traceLine(nowUs(), port, event, bytes, text) + "\n";
    const std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

// The port name is ignored. cap_ bounds the bytes kept across all events since the last clear, and
// the rest are only counted.
void ExchangeCapture::record(std::string_view, TraceEvent event,
                             std::span<const std::uint8_t> bytes, std::string_view text) {
    // The open says the settings it opened with.
    if (event == TraceEvent::Settings) {
        return;
    }
    if (event == TraceEvent::Write || event == TraceEvent::Read) {
        // For example, with a cap of 16 and 10 bytes kept, a 10-byte write keeps 6 and adds 4 to
        // dropped_.
        const std::size_t room = cap_ > kept_ ? cap_ - kept_ : 0;
        const std::size_t keep = std::min(room, bytes.size());
        dropped_ += bytes.size() - keep;
        if (keep == 0) {
            return;
        }
        kept_ += keep;
        std::string hex = hexWithCharacters(bytes.first(keep));
        // The character column is cut off, so only the hex goes into the summary. keep is above
        // zero here, so the marker is always found.
        hex.erase(hex.find("  |"));
        text_ += (text_.empty() ? "" : "; ") + std::string(eventName(event)) + " " + hex;
        return;
    }
    text_ += (text_.empty() ? "" : "; ") + std::string(eventName(event));
    if (!text.empty()) {
        text_ += " " + std::string(text);
    }
}

void ExchangeCapture::clear() {
    kept_ = 0;
    dropped_ = 0;
    text_.clear();
}

// When bytes were dropped, a note saying how many is added to the end.
std::string ExchangeCapture::text() const {
    if (dropped_ == 0) {
        return text_;
    }
    return text_ + "; ... " + std::to_string(dropped_) + " more bytes not kept";
}

// The settings are kept so that a later open can log the ones it opened with.
void TracingPort::setSettings(const LineSettings& settings) {
    settings_ = settings;
    inner_.setSettings(settings);
    log_.record(inner_.portName(), TraceEvent::Settings, {}, lineSettingsText(settings));
}

PortError TracingPort::open() {
    const bool wasOpen = inner_.isOpen();
    const PortError error = inner_.open();
    // Opening a port that is already open is passed through without an entry in the log.
    if (wasOpen) {
        return error;
    }
    if (error == PortError::None) {
        log_.record(inner_.portName(), TraceEvent::Open, {}, lineSettingsText(settings_));
    } else {
        log_.record(inner_.portName(), TraceEvent::OpenFailed, {}, inner_.errorText());
    }
    return error;
}

void TracingPort::close() {
    const bool wasOpen = inner_.isOpen();
    inner_.close();
    if (wasOpen) {
        log_.record(inner_.portName(), TraceEvent::Close);
    }
}

// Every write is logged with its bytes, even when the port refuses it; a refusal is marked
// "refused".
PortError TracingPort::write(std::span<const std::uint8_t> bytes) {
    const PortError error = inner_.write(bytes);
    log_.record(inner_.portName(), TraceEvent::Write, bytes,
                error == PortError::None ? std::string_view{} : std::string_view{"refused"});
    return error;
}

std::vector<std::uint8_t> TracingPort::readAll() {
    std::vector<std::uint8_t> bytes = inner_.readAll();
    // Empty reads are not logged, so polling does not flood the log.
    if (!bytes.empty()) {
        log_.record(inner_.portName(), TraceEvent::Read, bytes);
    }
    return bytes;
}

}  // namespace vfd::link
