/*
 * Puts one object in two slots of the shared services, programs and forms, so calls to both land
 * in one ordered list.
 */
#include "tests/support/fake_program_services.h"
#include "core/shared/runtime_services.h"

#include <algorithm>

namespace qel::test {

FakeProgramServices::FakeProgramServices()
{
    Services().programs = this;
    Services().forms = this;
}

FakeProgramServices::~FakeProgramServices()
{
    // Both slots go back to the defaults, not to an earlier fake.
    Services().programs = &DefaultProgramServices();
    Services().forms = &DefaultFormServices();
}

std::optional<ProgramStream> FakeProgramServices::FindProgramStream(std::string_view name)
{
    calls.push_back("FindProgramStream " + std::string(name));
    // The name must match exactly, case included.
    auto it = streams.find(std::string(name));
    if (it == streams.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<uint8_t>>
FakeProgramServices::DecipherProgram(std::span<const uint8_t> image, std::string_view)
{
    calls.push_back("DecipherProgram");
    // Calling an unset std::function would throw, so refusal is decided here.
    if (!decipher) return std::nullopt;
    return decipher(image);
}

bool FakeProgramServices::Called(std::string_view call) const
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace qel::test
