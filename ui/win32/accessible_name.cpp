/*
 * Gives a Win32 control its own accessible name and, if asked, its own role. GiveAccessibleName
 * subclasses the control with a Naming allocated on the heap. When the control's client object is
 * requested through WM_GETOBJECT, the subclass procedure builds the control's standard accessible
 * object and wraps it in NamedAccessible. The wrapper answers name and role for the control itself
 * and passes every other call to the standard object. On WM_NCDESTROY the subclass removes itself
 * and frees its Naming.
 */
#include "ui/win32/accessible_name.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <utility>

namespace ui::win32 {

namespace {

// Paired with AnswerForItself, this id names the subclass so that it can be removed again in
// WM_NCDESTROY.
constexpr UINT_PTR kSubclass = 0x4e414d45; // one subclass of ours on a control

struct Naming {
    std::wstring name;
    // When empty, the standard object's role is reported.
    std::optional<LONG> role;
};

// Only a VT_I4 CHILDID_SELF means the control itself; queries about child elements go to the
// standard object.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The standard accessible object of a control, answering for it in everything but its name and
// role.
class NamedAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to the standard object, released in the destructor; the
    // naming is copied so the wrapper can outlive the window's Naming.
    NamedAccessible(IAccessible* standard, const Naming& naming)
        : standard_(standard), naming_(naming) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    // IUnknown. Interfaces beyond these (the children's enumeration, the window) are the
    // standard object's own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // IUnknown, IDispatch and IAccessible return this wrapper, so a client that asks for any
        // of them keeps the custom name; other interfaces come from the standard object itself.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return standard_->QueryInterface(id, out);
    }
    // The count starts at 1 for the creator.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // The destructor is private, so Release at zero is the only way the object is destroyed.
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(member, id, locale, flags, parameters, result, exception,
                                 argument);
    }

    // IAccessible: the name and the role are ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child)) {
            return standard_->get_accName(child, name);
        }
        if (name == nullptr) {
            return E_POINTER;
        }
        *name = SysAllocString(naming_.name.c_str());
        // SysAllocString returns null when out of memory; on success the caller owns and frees the
        // string.
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        // With no role given, or for a child element, the standard role is returned.
        if (!IsSelf(child) || !naming_.role) {
            return standard_->get_accRole(child, role);
        }
        if (role == nullptr) {
            return E_POINTER;
        }
        role->vt = VT_I4;
        role->lVal = *naming_.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return standard_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

  private:
    // Drops the one reference this wrapper holds on the standard object.
    ~NamedAccessible() { standard_->Release(); }

    IAccessible* standard_; // our reference
    Naming naming_;
    std::atomic<ULONG> references_{1};
};

LRESULT CALLBACK AnswerForItself(HWND w, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                                 DWORD_PTR data) {
    auto* naming = reinterpret_cast<Naming*>(data);
    // lParam is compared as a DWORD, because OBJID_CLIENT is a negative LONG that may arrive
    // without sign extension in a 64-bit LPARAM.
    if (message == WM_GETOBJECT && static_cast<DWORD>(lp) == static_cast<DWORD>(OBJID_CLIENT)) {
        IAccessible* standard = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(w, OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
            auto* named = new NamedAccessible(standard, *naming);
            // LresultFromObject takes its own reference; releasing the creator's one leaves the
            // wrapper alive for as long as the client holds it.
            const LRESULT result = LresultFromObject(__uuidof(IAccessible), wp, named);
            named->Release();
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        // The subclass is removed before its data is deleted, so no later message reaches this
        // procedure with freed data.
        RemoveWindowSubclass(w, &AnswerForItself, kSubclass);
        delete naming;
    }
    // Every other message, and a WM_GETOBJECT whose standard object could not be made, gets the
    // default handling.
    return DefSubclassProc(w, message, wp, lp);
}

} // namespace

void GiveAccessibleName(HWND control, const std::wstring& name, std::optional<LONG> role) {
    // The Naming allocated here is freed when the control receives WM_NCDESTROY.
    SetWindowSubclass(control, &AnswerForItself, kSubclass,
                      reinterpret_cast<DWORD_PTR>(new Naming{name, role}));
}

} // namespace ui::win32
