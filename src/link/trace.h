// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "link/port.h"

namespace vfd::link {

// What passed on a line, for support: one line of text per open, close, settings change, write
// and read, each with its time stamp to the microsecond, the port, and the bytes in hexadecimal
// with their printable characters beside.
enum class TraceEvent { Open, OpenFailed, Close, Settings, Write, Read, Note };

// "2026-12-13T18:47:51.123456Z  rfc2217://127.0.0.1:4001  write  1B 49 02  |.I.|"; `text` follows
// the event for an open, a settings change and a note. `unixUs`: microseconds since 1970, UTC.
std::string traceLine(std::int64_t unixUs, std::string_view port, TraceEvent event,
                      std::span<const std::uint8_t> bytes, std::string_view text = {});

// The bytes as "1B 49 02  |.I.|": a byte outside printable ASCII shows as a dot beside.
std::string hexWithCharacters(std::span<const std::uint8_t> bytes);

// Where a tracing port's events go.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(std::string_view port, TraceEvent event,
                        std::span<const std::uint8_t> bytes = {}, std::string_view text = {}) = 0;
};

// A trace file. Each line is written and flushed as it happens, so a trace of a program that was
// killed holds everything up to its end.
class TraceLog : public TraceSink {
public:
    // Opens `path` for appending; nothing, with the system's reason in `error`, when it cannot.
    static std::unique_ptr<TraceLog> open(const std::string& path, std::string& error);
    ~TraceLog() override;
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void record(std::string_view port, TraceEvent event, std::span<const std::uint8_t> bytes = {},
                std::string_view text = {}) override;

private:
    explicit TraceLog(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    std::mutex mutex_;
};

// One exchange kept in memory, for a record: "open 9600,n,8,1; write 1D 49 02; read 50 49 44;
// close". At most `capBytes` bytes of the traffic are kept; what came after is counted.
class ExchangeCapture : public TraceSink {
public:
    explicit ExchangeCapture(std::size_t capBytes) : cap_(capBytes) {}
    void record(std::string_view port, TraceEvent event, std::span<const std::uint8_t> bytes = {},
                std::string_view text = {}) override;
    void clear();
    // Empty when nothing passed.
    std::string text() const;

private:
    std::size_t cap_;
    std::size_t kept_ = 0;
    std::size_t dropped_ = 0;
    std::string text_;
};

// A port that writes everything that passes through it to a trace and otherwise does exactly
// what the port inside it does.
class TracingPort : public Port {
public:
    TracingPort(Port& inner, TraceSink& log) : inner_(inner), log_(log) {}

    void setPortName(const std::string& device) override { inner_.setPortName(device); }
    std::string portName() const override { return inner_.portName(); }
    void setSettings(const LineSettings& settings) override;
    PortError open() override;
    void close() override;
    bool isOpen() const override { return inner_.isOpen(); }
    PortError write(std::span<const std::uint8_t> bytes) override;
    int bytesToWrite() override { return inner_.bytesToWrite(); }
    int bytesAvailable() override { return inner_.bytesAvailable(); }
    std::vector<std::uint8_t> readAll() override;
    void waitForInput(int ms) override { inner_.waitForInput(ms); }
    void waitForOutput(int ms) override { inner_.waitForOutput(ms); }
    PortError error() const override { return inner_.error(); }
    std::string errorText() const override { return inner_.errorText(); }

private:
    Port& inner_;
    TraceSink& log_;
    LineSettings settings_;
};

}  // namespace vfd::link
