// SPDX-License-Identifier: GPL-3.0-or-later
// A small assistive-technology client: reads the accessible name and value
// of the running tuner's meter (the classic window's or the stage view's), as a screen reader gets them, and prints
//     name: TEXT
//     value: TEXT
//     area: LEFT TOP WIDTH HEIGHT   (the meter in the window's client area)
//     dpi: N
// Exit status 1, with the reason on standard error, when there is no tuner
// window, no meter or no accessible object.

#include <windows.h>
#include <objbase.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(BSTR text)
{
    if (!text)
        return {};
    const int length = static_cast<int>(SysStringLen(text));
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

int fail(const char* why)
{
    std::fprintf(stderr, "accessclient: %s\n", why);
    return 1;
}

} // namespace

int main()
{
    // The classic window, else the stage view (titled in the user's language).
    HWND main = FindWindowW(L"KorveloTMain", L"KVO11");
    if (!main)
        main = FindWindowW(L"KorveloStageView", nullptr);
    if (!main)
        return fail("no tuner window");
    HWND meter = FindWindowExW(main, nullptr, L"KorveloMeter", nullptr);
    if (!meter)
        return fail("the tuner window has no meter");
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return fail("COM did not start");
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(meter, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        !object)
        return fail("the meter has no accessible object");
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    BSTR value = nullptr;
    const HRESULT named = object->get_accName(self, &name);
    const HRESULT valued = object->get_accValue(self, &value);
    std::printf("name: %s\nvalue: %s\n", SUCCEEDED(named) ? utf8(name).c_str() : "",
                SUCCEEDED(valued) ? utf8(value).c_str() : "");
    // Where the meter lies in the window's client area, and the window's
    // resolution: what a test needs to find the meter's parts on screen.
    RECT area{};
    GetWindowRect(meter, &area);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&area), 2);
    std::printf("area: %ld %ld %ld %ld\ndpi: %u\n", static_cast<long>(area.left), static_cast<long>(area.top),
                static_cast<long>(area.right - area.left), static_cast<long>(area.bottom - area.top),
                GetDpiForWindow(main));
    SysFreeString(name);
    SysFreeString(value);
    object->Release();
    CoUninitialize();
    return FAILED(named) ? fail("the meter gave no name") : 0;
}
