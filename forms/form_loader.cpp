// Reading designed forms. See form_loader.h.
#include "forms/form_loader.h"

#include <filesystem>

#include "controls/base/class_registry.h"
#include "controls/base/form_properties.h"
#include "controls/base/menus.h"
#include "controls/base/page_control.h"
#include "controls/grid/data_grid_control.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/runtime/cipher.h"
#include "core/shared/runtime_settings.h"
#include "forms/stream/form_stream.h"
#include "platform/dialogs.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel::forms {
namespace {

using namespace ui;

// Builds one tree into one form and is used for a single run. Work in progress is kept in made_
// and references_, and done_ tells the destructor whether to keep or undo it, so an exception at
// any step needs no cleanup code of its own.
class Instantiator {
public:
    Instantiator(TQELForm& form, QStringList& skipped) : form_(form), skipped_(skipped) { }

    ~Instantiator()
    {
        if (done_) return;
        // A failed load frees what it made, the last first, so that children go before
        // their parents.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) delete &(*it)->object();
        // Ends the loading state that run began on the form, which would otherwise go on counting
        // as loading.
        form_.Loaded();
    }

    void run(const FormNode& root)
    {
        form_.BeginLoading();
        // Named before anything else, since named() compares references with the form's name.
        if (!root.name.isEmpty()) form_.SetName(root.name);
        apply(form_, root);
        children(form_, root.children);
        resolveReferences();
        form_.Loaded();
        for (Component* c : made_) c->Loaded();
        // Set last, so an exception from any step above still makes the destructor free the
        // components.
        done_ = true;
    }

private:
    void skip(const QString& where, const QString& why)
    {
        skipped_ += where + QStringLiteral(": ") + why;
    }

    void apply(Component& component, const FormNode& node)
    {
        FormApplyResult result;
        ApplyFormProperties(component, node.properties, true, result);
        for (const QString& why : result.skipped) skip(node.name, why);
        // References are only collected here, because the component named may come later in the
        // tree. The node's name goes along for the message if resolving fails.
        for (FormReference& r : result.references) references_.push_back({std::move(r), node.name});
    }

    void children(Component& parent, const std::vector<FormNode>& nodes)
    {
        for (const FormNode& node : nodes) {
            const ClassInfo* cls = Classes().find(node.className.toStdString());
            if (cls == nullptr || cls->create == nullptr) {
                skip(node.name, QStringLiteral("class %1 is not known").arg(node.className));
                // Skipping the node also skips its children, so a whole unknown branch gives one
                // entry in the list.
                continue;
            }
            Component* c = cls->create(&form_);
            // Recorded before the calls that may throw, such as a refused name, so that the
            // destructor also frees this component.
            made_.push_back(c);
            c->BeginLoading();
            if (!node.name.isEmpty()) c->SetName(node.name);
            place(*c, parent);
            apply(*c, node);
            children(*c, node.children);
        }
    }

    // The visual parent of controls placed in `parent`.
    QWidget& host(Component& parent)
    {
        // A parent that is no control, such as a menu, has no widget to offer, so the child lands
        // on the form itself.
        if (auto* control = dynamic_cast<Control*>(&parent)) return control->widget();
        return form_.widget();
    }

    void place(Component& child, Component& parent)
    {
        // The sheet is tested first and only leaves here when its parent is a page control; under
        // another parent it goes on to the tests below.
        if (auto* sheet = dynamic_cast<TabSheet*>(&child))
            if (auto* pages = dynamic_cast<PageControl*>(&parent))
                return sheet->SetPageControl(pages);
        if (auto* control = dynamic_cast<Control*>(&child))
            return control->SetParent(&host(parent));
        if (auto* grid = dynamic_cast<DataGridControl*>(&child))
            return grid->PlaceIn(&host(parent));
        if (auto* item = dynamic_cast<TMenuItem*>(&child)) {
            // Items directly in a menu go under its root item, deeper ones under their parent
            // item. An item with neither kind of parent stays unplaced, though still owned by the
            // form.
            if (auto* menu = dynamic_cast<TMenu*>(&parent)) return menu->Items().Add(item);
            if (auto* owner = dynamic_cast<TMenuItem*>(&parent)) return owner->Add(item);
        }
    }

    // A reference names a component of the form, the form itself, or "Form.Component".
    Component* named(const QString& name) const
    {
        // With a form named Form1, "Form1.Button1" has its dot at 5: the left part matches and
        // Button1 is looked up. "Form2.Button1" gives null, which the caller reports as passed
        // over. Case does not matter in the form's name.
        QString part = name;
        if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
            if (name.left(dot).compare(form_.Name(), Qt::CaseInsensitive) != 0) return nullptr;
            part = name.mid(dot + 1);
        }
        // The test for an empty name keeps an empty reference from matching a form that has no
        // name.
        if (!form_.Name().isEmpty() && part.compare(form_.Name(), Qt::CaseInsensitive) == 0)
            return &form_;
        return form_.FindComponent(part);
    }

    void resolveReferences()
    {
        // A reference that fails is listed as skipped and the loop goes on; it does not end the
        // load.
        for (const auto& [reference, where] : references_) {
            Component* target = named(reference.name);
            // The length is passed along with the pointer, so the name needs no terminating zero.
            const QString property =
                QString::fromLatin1(reference.property.info->name.data(),
                                    static_cast<qsizetype>(reference.property.info->name.size()));
            if (target == nullptr)
                skip(where,
                     QStringLiteral("%1 names no component %2").arg(property, reference.name));
            else if (!SetProperty(reference.property, static_cast<Persistent*>(target)))
                skip(where, QStringLiteral("%1 cannot name %2").arg(property, reference.name));
        }
    }

    struct Reference {
        FormReference reference;
        QString where;
    };
    TQELForm& form_;
    QStringList& skipped_;
    // In order of creation, parents before their children. The form is the owner; the destructor
    // deletes through this list only after a failed load.
    std::vector<Component*> made_;
    std::vector<Reference> references_;
    bool done_ = false;
};

// The components and collection items a tree makes below its root.
std::size_t ObjectsIn(const FormValue& value);
std::size_t ObjectsIn(const std::vector<FormProperty>& properties)
{
    std::size_t count = 0;
    for (const FormProperty& p : properties) count += ObjectsIn(p.value);
    return count;
}
// Items count themselves and whatever their properties hold; a list adds nothing itself but is
// searched. A collection of 3 items, each with a nested collection of 2, gives 3 + 3 * 2 = 9.
std::size_t ObjectsIn(const FormValue& value)
{
    std::size_t count = value.items.size();
    for (const FormValue& v : value.list) count += ObjectsIn(v);
    for (const FormItem& item : value.items) count += ObjectsIn(item.properties);
    return count;
}
std::size_t ObjectsBelow(const FormNode& node)
{
    // The root is not counted. A root with 2 children, one of them holding 1 child, gives 2 + 1 =
    // 3. Nodes of unknown classes count too, since the registry is not asked here.
    std::size_t count = node.children.size() + ObjectsIn(node.properties);
    for (const FormNode& child : node.children) count += ObjectsBelow(child);
    return count;
}

}  // namespace

void ReportUnloadableForm(std::string_view fileName, const QString& why)
{
    if (TraceOn())
        TraceError("Unable to load form: " + std::string(fileName) + ": " + why.toStdString());
    Dialogs().messageBox({"Unable to load form: " + std::string(fileName), Settings().caption,
                          MB_OK | MB_ICONERROR});
}

bool InstantiateForm(const FormNode& root, TQELForm& form, QStringList& skipped, QString& error)
{
    // Checked before anything is made, so a tree that is too large leaves the form untouched.
    // Exactly kMaxFormObjects still passes.
    if (ObjectsBelow(root) > kMaxFormObjects) {
        error = QStringLiteral("the form holds more than %1 objects").arg(kMaxFormObjects);
        return false;
    }
    try {
        // The temporary is destroyed while the exception unwinds, so the components are already
        // freed when the handler runs. Only ComponentError becomes an error text; other exceptions
        // pass on to the caller after the same cleanup.
        Instantiator(form, skipped).run(root);
    } catch (const ComponentError& e) {
        error = QString::fromStdString(e.what());
        return false;
    }
    return true;
}

bool LoadFormBytes(std::span<const uint8_t> bytes, std::string_view fileName, TQELForm& form)
{
    FormNode root;
    QString error;
    QStringList skipped;
    // The tree is read completely before the first component is made. `error` comes from whichever
    // step failed, and what was skipped before a failure is not reported.
    if (!ReadFormStream(bytes, root, error) || !InstantiateForm(root, form, skipped, error)) {
        ReportUnloadableForm(fileName, error);
        return false;
    }
    if (!skipped.isEmpty()) {
        RunWarning("The form " + EchoedText(fileName) + " holds what this runtime passes over: " +
                   EchoedText(ListedPassedOver(skipped).toStdString(), 2000));
    }
    return true;
}

std::optional<std::vector<uint8_t>> ReadFormFile(std::string_view name, bool enciphered,
                                                 std::string_view phrase, std::string& fileName,
                                                 std::string& why)
{
    // Set before anything can fail, because callers name this file in their report even when
    // nothing was read.
    fileName = ChangeFileExt(name, enciphered ? ".DCY" : ".DFM");
    if (enciphered) {
        std::vector<uint8_t> plain;
        if (!DecipherFormFile(fileName, phrase, plain, kMaxFormFileSize, why)) return std::nullopt;
        return plain;
    }
    // Stands as the reason when ResolvePath finds no path, in which case ReadInputFile is not
    // called.
    why = "it does not exist";
    const std::optional<std::filesystem::path> path = ResolvePath(fileName);
    return path ? ReadInputFile(*path, kMaxFormFileSize, why) : std::nullopt;
}

// Unlike LoadFormFile, this takes the enciphering and phrase from its caller, does not look in the
// file-manager table and leaves attached source uncompiled.
bool LoadFormFromDisk(std::string_view name, bool enciphered, std::string_view phrase,
                      TQELForm& form)
{
    std::string fileName, why;
    const std::optional<std::vector<uint8_t>> bytes =
        ReadFormFile(name, enciphered, phrase, fileName, why);
    if (!bytes) {
        ReportUnloadableForm(fileName, QString::fromStdString(why));
        return false;
    }
    return LoadFormBytes(*bytes, fileName, form);
}

}  // namespace qel::forms
