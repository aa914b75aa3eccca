// The progress form of a conversion or restructure (TCnvtForm): the file, the number of
// records, the record being copied and a bar, in a progress window of the dialog service.
// Where the service shows none, the job runs without it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "data/manager/create_files.h"
#include "platform/dialogs.h"

namespace qel {

class TCnvtForm {
public:
    explicit TCnvtForm(std::string caption) : caption_(std::move(caption)) { }
    TCnvtForm(const TCnvtForm&) = delete;
    TCnvtForm& operator=(const TCnvtForm&) = delete;

    // The hooks the job calls; the window opens at the start and goes at the finish.
    files::CreationProgress Progress()
    {
        files::CreationProgress p;
        p.start = [this](std::string_view caption, std::string_view fileName, long total) {
            ProgressRequest request;
            request.caption = caption.empty() ? caption_ : std::string(caption);
            request.labels = {"Converting File:", "Total Number Records:", "Record Number:"};
            window_ = Dialogs().openProgress(request);
            total_ = total;
            if (!window_) return;
            window_->setValueText(kFileName, fileName);
            window_->setValueText(kRecNum, std::to_string(total));
            window_->setValueText(kRecNo, "0");
            window_->setBar(0, total);
        };
        p.step = [this](long number) {
            if (!window_) return;
            window_->setValueText(kRecNo, std::to_string(number));
            window_->setBar(number, total_);
        };
        p.finish = [this] { window_.reset(); };
        return p;
    }

private:
    // The lines of the form: lblFileName, lblRecNum, lblRecNo.
    static constexpr std::size_t kFileName = 0, kRecNum = 1, kRecNo = 2;
    std::string caption_;
    std::unique_ptr<ProgressWindow> window_;
    long total_ = 0;
};

}  // namespace qel
