// A test's own temporary folder and environment variables, put back when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qel::test {

// A fresh folder under /tmp, removed with everything in it; `path` is empty when none
// could be made.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& prefix)
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// An environment variable as it was when made, given back (or unset again) at the end.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~ScopedEnv()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    void Set(const std::string& value) const { setenv(name_, value.c_str(), 1); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace qel::test
