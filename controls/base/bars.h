// The status bar with its panels, and the track bar.
//
// The status bar sits at the form's bottom unless the file aligns it elsewhere; it draws its
// panels left to right, each as wide as its Width (the last one takes what is left), or
// SimpleText across the whole bar while SimplePanel is on.
//
// Invariants: a panel's index is its place in the bar's collection; changing a panel
// repaints the bar.
#pragma once

#include <QSlider>
#include <QString>
#include <memory>
#include <vector>

#include "controls/base/collection.h"
#include "controls/base/control_widget.h"
#include "controls/base/text_layout.h"

namespace qel::ui {

class TStatusBar;

enum class TStatusPanelBevel : uint8_t { pbNone, pbLowered, pbRaised };

class TStatusPanel : public Persistent {
public:
    static const ClassInfo kClass;
    explicit TStatusPanel(TStatusBar& bar) : bar_(bar) { }
    const ClassInfo& classInfo() const override { return kClass; }

    QString Text() const { return text_; }
    void SetText(const QString& v);
    int32_t Width() const { return width_; }
    void SetWidth(int32_t v);
    ui::Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(ui::Alignment v);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel v);

private:
    TStatusBar& bar_;
    QString text_;
    int32_t width_ = 50;
    ui::Alignment alignment_ = ui::Alignment::taLeftJustify;
    TStatusPanelBevel bevel_ = TStatusPanelBevel::pbLowered;
};

class TStatusPanels : public Collection {
public:
    static const ClassInfo kClass;
    explicit TStatusPanels(TStatusBar& bar) : bar_(bar) { }
    const ClassInfo& classInfo() const override { return kClass; }

    int32_t ItemCount() const override { return static_cast<int32_t>(panels_.size()); }
    Persistent& ItemAt(int32_t index) const override
    {
        return *panels_.at(static_cast<std::size_t>(index));
    }
    Persistent& AddItem() override { return Add(); }
    void ClearItems() override;

    TStatusPanel& Add();
    TStatusPanel* Panel(int32_t index) const
    {
        return index >= 0 && index < ItemCount() ? panels_[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
    }

private:
    TStatusBar& bar_;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

class TStatusBar : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TStatusBar(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TStatusPanels& Panels() { return panels_; }
    const TStatusPanels& Panels() const { return panels_; }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool v) { SetAndRepaint(simplePanel_, v); }
    QString SimpleText() const { return simpleText_; }
    void SetSimpleText(const QString& v) { SetAndRepaint(simpleText_, v); }
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool v) { sizeGrip_ = v; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TStatusPanels panels_{*this};
    bool simplePanel_ = false;
    QString simpleText_;
    bool sizeGrip_ = true;
};

enum class TTrackBarOrientation : uint8_t { trHorizontal, trVertical };

class TTrackBar : public WidgetControl<QSlider> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TTrackBar(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Min() const { return minimum(); }
    void SetMin(int32_t v) { setMinimum(v); }
    int32_t Max() const { return maximum(); }
    void SetMax(int32_t v) { setMaximum(v); }
    int32_t Position() const { return value(); }
    void SetPosition(int32_t v) { setValue(v); }
    int32_t Frequency() const { return tickInterval(); }
    void SetFrequency(int32_t v) { setTickInterval(v); }
    TTrackBarOrientation Orientation() const;
    void SetOrientation(TTrackBarOrientation v);

    // Raised whenever the position changes, by the user or by code.
    NotifyEvent OnChange;
};

}  // namespace qel::ui
