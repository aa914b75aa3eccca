// The parts of the loop's seams that are not pure interface.
#include "core/vm/loop_seams.h"

namespace qel {

void QuietPolls::GiveBack()
{
    platform_.SpendQuietPolls(taken_ - quiet_);
    taken_ = quiet_ = 0;
}

void QuietPolls::TakeBack()
{
    quiet_ = taken_ = platform_.QuietPollBudget();
}

bool QuietPolls::TakeLooking(int n)
{
    while (quiet_ < n) {
        n -= quiet_;
        quiet_ = 0;
        if (!Look()) return false;
        --n;
    }
    quiet_ -= n;
    return true;
}

bool QuietPolls::Look()
{
    GiveBack();
    const bool quiet = platform_.QuietPoll();
    TakeBack();
    return quiet;
}

}  // namespace qel
