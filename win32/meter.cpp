// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/meter.h"

#include "win32/winapp.h"

#include <oleacc.h>
// The interface's number from the header (__uuidof): the library's
// IID_IAccessible is imported from the DLL and would name its thunk.

#include <atomic>
#include <stdexcept>
#include <string>

namespace korvelo::win32 {

namespace {

// Gives the dial's reading to assistive technology through a transparent child window that paints
// nothing and lets the pointer through. The window and the accessible objects it hands out share
// one reading: setReading overwrites it in place and raises change events, so an object a client
// already holds answers with the new words. A client's request arrives as WM_GETOBJECT, which
// wraps the system's standard object in one that answers name, value, description and role itself
// and forwards nearly all the rest.
constexpr wchar_t ClassName[] = L"KorveloMeter";

// Child id 0 (CHILDID_SELF) in a VT_I4 variant means the object itself; the type is checked first
// because lVal holds nothing meaningful under another type.
bool isSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The length is passed explicitly, so the copy doesn't depend on a terminator. The caller owns the
// result, which is null when memory runs out.
BSTR bstrOf(const std::string& text)
{
    const std::wstring wide = widen(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The system's accessible object of the meter's client area with the
// reading's name, value and description and the role of an indicator;
// everything else (state, location, parent, navigation) is the system's.
// COM interfaces have no virtual destructor; the object deletes itself
// through its own final type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class MeterAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to the standard object without an AddRef; the destructor
    // gives it back. The shared pointer keeps the reading alive for clients that outlast the
    // window.
    MeterAccessible(IAccessible* standard, std::shared_ptr<const MeterReading> reading)
        : m_standard(standard), m_reading(std::move(reading))
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three. The caller receives its own reference.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because m_count is gone once the object has deleted itself.
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return m_standard->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return m_standard->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override
    {
        return m_standard->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argument) override
    {
        return m_standard->Invoke(id, iid, locale, flags, params, result, exception, argument);
    }

    // IAccessible: the reading
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return text(child, m_reading->name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return text(child, m_reading->description, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return text(child, m_reading->description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role)
            return E_POINTER;
        // Only the object itself is an indicator; other child ids get the system's answer.
        if (!isSelf(child))
            return m_standard->get_accRole(child, role);
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_INDICATOR;
        return S_OK;
    }

    // IAccessible: the system's
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return m_standard->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return m_standard->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override
    {
        return m_standard->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return m_standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return m_standard->get_accHelp(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override
    {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return m_standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return m_standard->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override
    {
        return m_standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return m_standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return m_standard->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override
    {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override
    {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override
    {
        return m_standard->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return m_standard->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so that only Release can end the object's life.
    ~MeterAccessible() { m_standard->Release(); }

    // Shared by name, value and description. The out pointer is cleared before any early return,
    // so a caller never reads a stale string: an empty text gives S_FALSE with null, a failed
    // allocation E_OUTOFMEMORY with null.
    static HRESULT text(const VARIANT& child, const std::string& value, BSTR* out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!isSelf(child))
            return E_INVALIDARG;
        if (value.empty())
            return S_FALSE;
        *out = bstrOf(value);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at 1, the creator's own reference. Atomic because COM clients may take and drop
    // references on different threads.
    std::atomic<ULONG> m_count{1};
    IAccessible* m_standard;
    std::shared_ptr<const MeterReading> m_reading;
};
#pragma GCC diagnostic pop

} // namespace

MeterWindow::MeterWindow(HWND parent, const RECT& area)
{
    // Runs once per process, at the first meter. The outcome is remembered, so after a failed
    // registration every later construction throws as well.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProcedure<MeterWindow>::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = ClassName;
        // No background: the dial and the needle beneath show through.
        wc.hbrBackground = nullptr;
        return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
        throw std::runtime_error("The meter's class cannot be registered");
    // The area is in the parent's client coordinates, and its edges become a size: left 10 and
    // right 110 give a width of 100. The last argument hands this object to the window procedure
    // with the creation messages.
    if (!CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, parent, nullptr, GetModuleHandleW(nullptr), this))
        throw std::runtime_error("The meter cannot be created");
}

MeterWindow::~MeterWindow()
{
    // If the window has already been destroyed, for instance along with its parent, WM_NCDESTROY
    // has set m_window to null by now.
    WindowProcedure<MeterWindow>::release(m_window);
}

void MeterWindow::setReading(const MeterReading& reading)
{
    // Both comparisons must come before the assignment, which would make them always equal. The
    // description stands for the value too, as get_accValue returns it.
    const bool nameChanged = reading.name != m_reading->name;
    const bool valueChanged = reading.description != m_reading->description;
    *m_reading = reading;
    if (nameChanged) {
        SetWindowTextW(m_window, widen(reading.name).c_str());
        // Raised after the reading is stored, since a client may ask for the name as soon as it
        // hears the event. An unchanged reading raises none.
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
    }
    if (valueChanged)
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
}

LRESULT MeterWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        // The pointer goes through to the main window beneath: its hints
        // and clicks are the dial's.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        // Claims the background is erased, so that nothing is drawn over the dial.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Drawing nothing still needs this pair: it validates the update region, without which
        // WM_PAINT would keep coming.
        BeginPaint(m_window, &ps);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_NCDESTROY: {
        // The default handling comes first, while m_window is still valid; this is the last
        // message the window gets.
        const LRESULT result = DefWindowProcW(m_window, message, wParam, lParam);
        WindowProcedure<MeterWindow>::release(m_window);
        m_window = nullptr;
        return result;
    }
    case WM_GETOBJECT:
        // Only the low 32 bits are compared, because OBJID_CLIENT is a negative 32-bit number and
        // lParam is wider on 64-bit Windows.
        if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
            IAccessible* standard = nullptr;
            if (FAILED(CreateStdAccessibleObject(m_window, OBJID_CLIENT, __uuidof(IAccessible),
                                                 reinterpret_cast<void**>(&standard))))
                break;
            auto* meter = new MeterAccessible(standard, m_reading);
            const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, meter);
            // Drops the creator's reference. LresultFromObject takes what it needs for the client;
            // if it fails, the count goes from 1 to 0 here and the object is deleted, not leaked.
            meter->Release();
            return result;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace korvelo::win32
