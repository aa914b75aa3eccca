// A scripted stand-in for the card-payment software: a thread that watches a transaction
// folder, takes each ".REQ" file as it appears (recording its text and removing it, as the
// software does) and writes the ".ANS" file the script gives for it: at once, late, in two
// pieces, or never. Requests beyond the script are recorded and never answered.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

class FakePaymentProcessor {
public:
    struct Answer {
        std::string text;                    // what the ".ANS" file holds in the end
        std::chrono::milliseconds delay{0};  // after the request was seen
        bool never = false;                  // no answer at all
        // Written first; the rest of `text` follows `pieceGap` later.
        std::size_t firstPiece = 0;
        std::chrono::milliseconds pieceGap{50};
    };

    explicit FakePaymentProcessor(std::filesystem::path folder)
        : folder_(std::move(folder)), thread_([this] { Run(); })
    {
    }
    ~FakePaymentProcessor()
    {
        stop_ = true;
        thread_.join();
    }
    FakePaymentProcessor(const FakePaymentProcessor&) = delete;
    FakePaymentProcessor& operator=(const FakePaymentProcessor&) = delete;

    // The answer to the next request not yet scripted, in order.
    void Script(Answer answer)
    {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(answer));
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Whether `count` requests have been taken within the time.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(mutex_);
                if (requests_.size() >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    struct Pending {
        std::filesystem::path answer;
        Answer script;
        std::chrono::steady_clock::time_point due;
        bool firstWritten = false;
    };

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void TakeRequests()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
            if (entry.path().extension() != ".REQ") continue;
            const std::string text = Read(entry.path());
            std::filesystem::remove(entry.path(), error);
            std::lock_guard lock(mutex_);
            requests_.push_back(text);
            if (script_.empty()) continue;
            Answer answer = std::move(script_.front());
            script_.pop_front();
            if (answer.never) continue;
            std::filesystem::path ans = entry.path();
            ans.replace_extension(".ANS");
            pending_.push_back({ans, answer, std::chrono::steady_clock::now() + answer.delay});
        }
    }

    void WriteDue()
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (now < it->due) {
                ++it;
                continue;
            }
            const Answer& a = it->script;
            if (a.firstPiece > 0 && !it->firstWritten) {
                std::ofstream(it->answer, std::ios::binary) << a.text.substr(0, a.firstPiece);
                it->firstWritten = true;
                it->due = now + a.pieceGap;
                ++it;
                continue;
            }
            if (it->firstWritten) {
                std::ofstream(it->answer, std::ios::binary | std::ios::app)
                    << a.text.substr(a.firstPiece);
            } else {
                // Whole at once, as software that writes and renames does.
                std::filesystem::path temporary = it->answer;
                temporary += ".part";
                std::ofstream(temporary, std::ios::binary) << a.text;
                std::filesystem::rename(temporary, it->answer);
            }
            it = pending_.erase(it);
        }
    }

    void Run()
    {
        while (!stop_) {
            TakeRequests();
            WriteDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::deque<Answer> script_;
    std::vector<std::string> requests_;
    std::vector<Pending> pending_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qel::test
