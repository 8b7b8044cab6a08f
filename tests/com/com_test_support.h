// Test helpers: a private class registry per test, and GUID/text shorthands.
#ifndef ORX_TESTS_COM_COM_TEST_SUPPORT_H
#define ORX_TESTS_COM_COM_TEST_SUPPORT_H

#include <ole2.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Points ORX_COM_REGISTRY at a fresh directory for the life of the object.
class TempRegistry {
  public:
    TempRegistry() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orxcom-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        dir_ = pattern;
        const char* old = std::getenv("ORX_COM_REGISTRY");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        ::setenv("ORX_COM_REGISTRY", dir_.c_str(), 1);
    }
    ~TempRegistry() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        if (hadOld_)
            ::setenv("ORX_COM_REGISTRY", old_.c_str(), 1);
        else
            ::unsetenv("ORX_COM_REGISTRY");
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    std::string old_;
    bool hadOld_ = false;
};

// CoInitializeEx for the life of the object.
struct ComScope {
    ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

inline std::string GuidText(REFGUID g) {
    char text[CHARS_IN_GUID];
    OrxGuidToTextA(g, text, sizeof text);
    return text;
}

inline std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Writes a REG_SZ default value, creating the key.
inline LSTATUS SetDefault(const std::string& key, const std::string& text) {
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, text.c_str(),
                           static_cast<DWORD>(text.size() + 1));
}

#endif  // ORX_TESTS_COM_COM_TEST_SUPPORT_H
