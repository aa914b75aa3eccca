// A recording fake of the services the program object calls: every call is written to
// `calls` as a short line, and the loader's look-ups answer from tables the test fills.
// Installed for the life of the object.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/program/program_services.h"

namespace qel::test {

class FakeProgramServices final : public ProgramServices, public FormServices {
public:
    FakeProgramServices();
    ~FakeProgramServices() override;
    FakeProgramServices(const FakeProgramServices&) = delete;
    FakeProgramServices& operator=(const FakeProgramServices&) = delete;

    std::map<std::string, ProgramStream> streams;  // file-manager table by name
    // Deciphers an image; unset: every image is refused.
    std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t>)> decipher;
    std::map<FormId, std::string> formNames;
    std::map<FormId, bool> formVisible;
    std::vector<std::string> calls;

    std::optional<ProgramStream> FindProgramStream(std::string_view name) override;
    std::optional<std::vector<uint8_t>> DecipherProgram(std::span<const uint8_t> image,
                                                        std::string_view keyArgument) override;
    // What a failed rollback answers; "" for one that succeeds.
    std::string rollbackFailure;
    std::string RollbackTransaction(TPrgData&) override
    {
        calls.push_back("RollbackTransaction");
        return rollbackFailure;
    }
    void EndPrinterJob(TPrgData&) override { calls.push_back("EndPrinterJob"); }
    void ShowSpoolViewer(TPrgData&, int32_t pages) override
    {
        calls.push_back("ShowSpoolViewer " + std::to_string(pages));
    }
    std::string CloseProgramFiles(TPrgData&) override
    {
        calls.push_back("CloseProgramFiles");
        return {};
    }
    void CloseFile(int32_t handle) override
    {
        calls.push_back("CloseFile " + std::to_string(handle));
    }
    void FreeCharacterScreen() override { calls.push_back("FreeCharacterScreen"); }
    void ReleaseInstanceSlot() override { calls.push_back("ReleaseInstanceSlot"); }
    void ResumeFormProgram(TPrgData&, int32_t position) override
    {
        calls.push_back("ResumeFormProgram " + std::to_string(position));
    }
    void ResumeCharacterProgram(TPrgData&, bool refocus) override
    {
        calls.push_back(std::string("ResumeCharacterProgram ") + (refocus ? "focus" : "nofocus"));
    }
    void ActivateRunningProgram(TPrgData&) override { calls.push_back("ActivateRunningProgram"); }
    void CloseRuntime() override { calls.push_back("CloseRuntime"); }

    std::string FormName(FormId form) override { return formNames[form]; }
    bool FormVisible(FormId form) override { return formVisible[form]; }
    void ShowForm(FormId form) override
    {
        formVisible[form] = true;
        calls.push_back("ShowForm " + std::to_string(form));
    }
    void BringFormToFront(FormId form) override
    {
        calls.push_back("Front " + std::to_string(form));
    }
    void ReleaseForm(FormId form) override
    {
        calls.push_back("ReleaseForm " + std::to_string(form));
    }

    bool Called(std::string_view call) const;
};

}  // namespace qel::test
