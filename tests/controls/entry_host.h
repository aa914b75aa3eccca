// A fake form host for the data-entry controls: a form and a grid that log what is posted
// to them, and a table of key traps filled as the form code would.
#pragma once

#include <QTest>
#include <string>
#include <vector>

#include "controls/base/form.h"
#include "controls/entry/entry_contract.h"
#include "core/vm/key_names.h"
#include "platform/component_messages.h"
#include "tests/controls/test_app.h"

namespace qel::ui {

struct Posted {
    uint32_t message = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    friend bool operator==(const Posted&, const Posted&) = default;
};

class LoggingForm : public Form {
public:
    using Form::Form;
    void handleMessage(const PostedMessage& m) override
    {
        log.push_back({m.message, m.wParam, m.lParam});
        Form::handleMessage(m);
    }
    std::vector<Posted> log;
};

class EntryHost : public WithTestApp {
public:
    EntryHost()
    {
        PostedMessages().clear();
        form.resize(300, 200);
        grid.SetName("grid");
        grid.SetParent(&form);
    }
    ~EntryHost() { PostedMessages().clear(); }

    void Show(QWidget& focus)
    {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        focus.setFocus();
        Pump();
    }
    static void Pump()
    {
        QCoreApplication::processEvents();
        PostedMessages().dispatch();
    }

    // Sets the trap of a key with one shift kind to the location.
    static void Trap(EntryContract& c, uint16_t key, uint8_t shift, int32_t location)
    {
        const int n = KeyTrapNumber(key, shift);
        ASSERT_NE(n, 0);
        c.KeyTrapTable[n] = {location, kKeyTrapSet};
        c.HasKeyTraps = true;
    }

    LoggingForm form;
    LoggingForm grid{&form};  // stands for the data grid: it only logs
};

}  // namespace qel::ui
