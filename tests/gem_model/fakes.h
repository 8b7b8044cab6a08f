// fakes.h: a fake control and a scripted fake session for the equipment
// model's tests. The session keeps every message the model sends; a test
// takes each one it expects (Take) and the fixture fails when any is left
// over, so a message nobody expected is a failure too.
#pragma once

#include "gem/control_port.h"
#include "gem/session.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fake {

// One member call as the control saw it.
struct Record {
    std::int32_t dispid = 0;
    std::vector<std::int32_t> numbers;  // Short and Long arguments, in order
    std::vector<std::string> texts;     // BufRef and TextRef arguments (up to a NUL), in order
    std::vector<std::int32_t> longs;    // the first LongRef's values (import: the records)
};

class Control final : public gem::ControlPort {
public:
    // The panel as members read it.
    std::map<std::pair<int, int>, std::int32_t> words;
    std::map<std::pair<int, int>, std::string> texts;
    std::array<std::int32_t, 4> status{};
    std::int16_t page = 0, previousPage = 0;
    std::vector<std::int32_t> abnormal{0};  // count, then triples
    std::string report;                     // what report 20 gives
    std::map<int, std::vector<std::int32_t>> exports;  // group -> records (no count)
    std::map<std::int32_t, std::int32_t> results;      // a member's result (default 0)
    std::int32_t window = 0x5150;
    std::function<void(std::int32_t dispid)> before;   // runs first in every call

    std::mutex mu;
    std::vector<Record> calls;

    std::int32_t Window() const override { return window; }

    gem::CallResult Call(std::int32_t dispid, std::span<gem::Arg> args) override {
        if (before) before(dispid);
        const MemberDesc* desc = FindMember(dispid);
        if (desc == nullptr || desc->paramCount != args.size()) return {gem::CallStatus::BadArguments, 0, 0};
        fake::Record c;
        c.dispid = dispid;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].type != desc->params[i].type) return {gem::CallStatus::BadArguments, 0, 0};
            const gem::Arg& a = args[i];
            if (a.type == ArgType::Short || a.type == ArgType::Long) c.numbers.push_back(a.value);
            if (a.type == ArgType::BufRef || a.type == ArgType::TextRef)
                c.texts.push_back(a.text->substr(0, a.text->find('\0')));
            if (a.type == ArgType::LongRef && c.longs.empty()) c.longs.assign(a.longs.begin(), a.longs.end());
        }
        {
            std::lock_guard lock(mu);
            calls.push_back(c);
        }
        const auto r = results.find(dispid);
        std::int32_t result = r != results.end() ? r->second : 0;
        switch (dispid) {
            case 4: {  // OnlineRequestCall: the handler's four texts, 16 bytes apart
                std::string& s = *args[1].text;
                const char* t[] = {"12345", "3.03", "2.02", "C01"};
                for (int i = 0; i < 4; ++i) std::memcpy(s.data() + 16 * i, t[i], std::strlen(t[i]) + 1);
                break;
            }
            case 6: result = c.numbers[0] >= 0 && c.numbers[0] < 4 ? status[static_cast<std::size_t>(c.numbers[0])] : 0; break;
            case 16: result = Allprmt(args, c); break;
            case 17:  // PrmtSetCall: accepted sets are stored
                if (result == 0) Store(c.numbers[0], c.numbers[1], c.texts[1]);
                break;
            case 19: {  // PrmtGetCall
                const std::pair<int, int> key{c.numbers[0], c.numbers[1]};
                std::string& out = *args[2].text;
                std::string value;
                if (texts.count(key) != 0) {
                    value = texts[key];
                    result = static_cast<std::int32_t>(value.size());
                } else {
                    result = words.count(key) != 0 ? words[key] : 0;
                    value = std::to_string(result);
                }
                std::memcpy(out.data(), value.c_str(), std::min(value.size() + 1, out.size()));
                break;
            }
            case 21: result = c.numbers[0] == 0 ? page : c.numbers[0] == 1 ? previousPage : 0; break;
            case 30:
                std::copy_n(abnormal.begin(), std::min(abnormal.size(), args[1].longs.size()), args[1].longs.begin());
                break;
            default: break;
        }
        return {gem::CallStatus::Ok, result, 0};
    }

    std::vector<fake::Record> Calls(std::int32_t dispid) {
        std::lock_guard lock(mu);
        std::vector<fake::Record> v;
        for (const fake::Record& c : calls)
            if (c.dispid == dispid) v.push_back(c);
        return v;
    }

private:
    void Store(int pg, int fld, const std::string& text) {
        if (texts.count({pg, fld}) != 0) {
            texts[{pg, fld}] = text;
        } else {
            words[{pg, fld}] = std::atoi(text.c_str());
        }
    }

    std::int32_t Allprmt(std::span<gem::Arg> args, const fake::Record& c) {
        const std::int32_t dt = c.numbers[0];
        const std::int32_t hwnd = c.numbers[1];
        auto data = args[2].longs;
        if (hwnd != 0) return results.count(16) != 0 ? results[16] : 0;  // the download's acknowledge
        if (dt == 20) {
            std::memcpy(data.data(), report.data(), std::min(report.size(), data.size() * 4));
            return static_cast<std::int32_t>(report.size());
        }
        if (dt == 0) {
            std::int32_t bytes = 0;
            for (const auto& [g, r] : exports) bytes += static_cast<std::int32_t>(r.size() * 4);
            data[0] = bytes;
            return bytes;
        }
        if (dt >= 11 && dt <= 13) {
            const std::vector<std::int32_t>& r = exports[dt];
            std::int32_t n = 0;
            for (std::size_t at = 0; at < r.size(); at += 2 + ((r[at + 1] & 0xFFFF) == 16 ? 4 : 1)) ++n;
            data[0] = n;
            std::copy(r.begin(), r.end(), data.begin() + 1);
            return n;
        }
        return data[0];  // an import: the records processed
    }
};

class Session final : public gem::Session {
public:
    bool selected = true;

    std::uint32_t Send(gem::Message m) override {
        std::lock_guard lock(mu_);
        if (!selected) return 0;
        if (m.wbit && m.system == 0) m.system = ++next_;
        sent_.push_back(m);
        cv_.notify_all();
        return m.system != 0 ? m.system : 1;
    }
    std::uint16_t DeviceId() const override { return 7; }

    // The first message sent as SxFy (and, for a reply, to `system`); fails
    // the test when there is none.
    gem::Message Take(int stream, int function, std::uint32_t system = 0) {
        std::lock_guard lock(mu_);
        for (auto it = sent_.begin(); it != sent_.end(); ++it) {
            if (it->stream == stream && it->function == function && (system == 0 || it->system == system)) {
                gem::Message m = *it;
                sent_.erase(it);
                return m;
            }
        }
        ADD_FAILURE() << "no S" << stream << "F" << function << " was sent; sent: " << Names();
        return {};
    }
    // Waits (up to 10 s of real time, for threaded tests) for SxFy.
    bool WaitFor(int stream, int function) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const gem::Message& m : sent_)
                if (m.stream == stream && m.function == function) return true;
            return false;
        });
    }
    std::size_t Count(int stream, int function) {
        std::lock_guard lock(mu_);
        std::size_t n = 0;
        for (const gem::Message& m : sent_) n += m.stream == stream && m.function == function;
        return n;
    }
    std::string Names() {
        std::string s;
        for (const gem::Message& m : sent_) s += "S" + std::to_string(m.stream) + "F" + std::to_string(m.function) + " ";
        return s;
    }
    bool Empty() {
        std::lock_guard lock(mu_);
        return sent_.empty();
    }
    std::string Left() {
        std::lock_guard lock(mu_);
        return Names();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<gem::Message> sent_;
    std::uint32_t next_ = 0x1000;
};

inline wire::Item Body(const gem::Message& m) {
    wire::Item item;
    EXPECT_TRUE(wire::ReadAll(m.body, item)) << "S" << int(m.stream) << "F" << int(m.function) << " does not read";
    return item;
}

}  // namespace fake
