// The memory a benchmarked operation takes: the process's resident size, and its highest point
// while an operation runs, read from /proc.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace tarvo_bench {

inline double residentMiB() {
    long pages = 0, resident = 0;
    std::ifstream in("/proc/self/statm");
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident size seen while it lives (sampled every 2 ms), above the size when it
// started. Memory freed earlier is handed back to the system first, so that its reuse shows.
class PeakSampler {
public:
    PeakSampler() {
        ::malloc_trim(0);
        base_ = residentMiB();
        peak_ = base_;
        thread_ = std::thread([this] {
            while (!stop_) {
                const double now = residentMiB();
                if (now > peak_) peak_ = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakSampler() { finish(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;

    double growthMiB() {
        finish();
        const double now = residentMiB();
        if (now > peak_) peak_ = now;
        return peak_ - base_;
    }

private:
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double base_ = 0;
    std::atomic<double> peak_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tarvo_bench
