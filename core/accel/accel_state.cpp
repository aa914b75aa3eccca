// The one place that knows how to free the accelerator's state of a program.
#include "core/accel/accel_state.h"

namespace qel {

void AccelStateDeleter::operator()(AccelState* state) const
{
    delete state;
}

}  // namespace qel
