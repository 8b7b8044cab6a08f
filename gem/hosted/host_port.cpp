// host_port.cpp: the equipment model's port to the control over host/.
#include "gem/hosted/host_port.h"

#include <memory>
#include <vector>

namespace gem::hosted {

namespace {

constexpr DISPID kHandle = 2;

gem::CallResult Result(HRESULT hr, std::int32_t value) {
    if (SUCCEEDED(hr)) return {gem::CallStatus::Ok, value, 0};
    if (hr == OLE_E_NOTRUNNING) return {gem::CallStatus::NoControl, 0, 0};
    if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND ||
        hr == DISP_E_MEMBERNOTFOUND)
        return {gem::CallStatus::BadArguments, 0, static_cast<std::int32_t>(hr)};
    return {gem::CallStatus::Failed, 0, static_cast<std::int32_t>(hr)};
}

}  // namespace

gem::CallResult HostControlPort::Call(std::int32_t dispid, std::span<gem::Arg> args) {
    if (!host_.Created()) return {gem::CallStatus::NoControl, 0, 0};
    const MemberDesc* member = FindMember(dispid);
    if (member == nullptr || member->paramCount != args.size())
        return {gem::CallStatus::BadArguments, 0, 0};
    std::vector<VARIANTARG> variants;
    std::vector<std::unique_ptr<orxhost::Bstr>> texts;
    std::vector<std::vector<short>> shorts;
    variants.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const gem::Arg& a = args[i];
        if (a.type != member->params[i].type) return {gem::CallStatus::BadArguments, 0, 0};
        switch (a.type) {
            case ArgType::Short:
                variants.push_back(orxhost::I2(static_cast<short>(a.value)));
                break;
            case ArgType::Long:
                variants.push_back(orxhost::I4(a.value));
                break;
            case ArgType::BufRef:
            case ArgType::TextRef:
                if (a.text == nullptr) return {gem::CallStatus::BadArguments, 0, 0};
                texts.push_back(std::make_unique<orxhost::Bstr>(*a.text));
                variants.push_back(orxhost::BstrRef(texts.back()->Ref()));
                break;
            case ArgType::ShortRef:
                if (a.shorts.empty()) return {gem::CallStatus::BadArguments, 0, 0};
                shorts.emplace_back(a.shorts.begin(), a.shorts.end());
                variants.push_back(orxhost::I2Ref(shorts.back().data()));
                break;
            case ArgType::LongRef:
                if (a.longs.empty()) return {gem::CallStatus::BadArguments, 0, 0};
                variants.push_back(orxhost::I4Ref(a.longs.data()));
                break;
        }
    }
    std::int32_t value = 0;
    const HRESULT hr = host_.Call(dispid, std::span<const VARIANTARG>(variants), &value);
    // Back into the caller's storage, in the order the arguments were made.
    std::size_t text = 0;
    std::size_t array = 0;
    // Work areas and texts come back as the bytes of the string's storage:
    // a request lays out its items there byte by byte, and a text argument is
    // narrowed in place to 8-bit text from the storage's first byte (the
    // identification's four texts 16 bytes apart, a value text and its NUL).
    for (gem::Arg& a : args) {
        if (a.type == ArgType::BufRef || a.type == ArgType::TextRef) {
            const BSTR b = texts[text++]->Get();
            const std::size_t n = b == nullptr ? 0 : SysStringByteLen(b);
            const auto* bytes = reinterpret_cast<const char*>(b);
            for (std::size_t k = 0; k < a.text->size(); ++k) (*a.text)[k] = k < n ? bytes[k] : '\0';
        } else if (a.type == ArgType::ShortRef) {
            const std::vector<short>& room = shorts[array++];
            for (std::size_t k = 0; k < a.shorts.size(); ++k)
                a.shorts[k] = static_cast<std::int16_t>(room[k]);
        }
    }
    return Result(hr, value);
}

std::int32_t HostControlPort::Window() const {
    if (window_ == 0 && host_.Created()) {
        std::int32_t handle = 0;
        if (SUCCEEDED(host_.Call(kHandle, {}, &handle))) window_ = handle;
    }
    return window_;
}

}  // namespace gem::hosted
