// SDL events into window messages: the message, its wParam and lParam bits, and the key table.
#include <SDL2/SDL.h>

#include "platform/window/GxSdlEvents.h"
#include "platform/window/GxSdlKeyCodes.h"
#include "tests/app/core_test_util.h"

namespace {

// Builds a bare SDL key event. mod defaults to KMOD_NUM, so Num Lock is on unless a case says
// otherwise. A nonzero repeat marks SDL's auto-repeat, which the translator must turn into the
// "was down before" bit rather than a fresh press.
SDL_Event KeyEvent(bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = KMOD_NUM, uint8_t repeat = 0)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// Each case runs its key through down, auto-repeat and up for window 7, with a fresh key table and
// translator so no case inherits another's held keys. The three messages then share one lParam
// base and differ only in the two top bits.
TEST(CoreEvents, KeysGiveVirtualKeysScanCodesAndTheKeyMessageBits)
{
    struct Case
    {
        const char* name;
        SDL_Scancode sc;
        SDL_Keycode sym;
        uint16_t mod;
        uint8_t vk;
        uint8_t scan;
        bool ext;
    };
    // The virtual key and the scan code come from different places. "letter from the layout"
    // presses scancode Q with keycode a and expects vk 'A' but scan 0x10. Keypad Enter shares
    // Enter's vk and scan and differs only by the extended flag. Keypad 8 gives 0x68 with Num Lock
    // and 0x26 without. Yen expects vk 0xDC although its keycode is SDLK_UNKNOWN.
    const Case cases[] = {
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NUM, 0x0D, 0x1C, false},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, 0x0D, 0x1C, true},
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NUM, 0x1B, 0x01, false},
        {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NUM, 0x20, 0x39, false},
        {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NUM, 0x25, 0x4B, true},
        {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NUM, 0x26, 0x48, true},
        {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NUM, 0x27, 0x4D, true},
        {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NUM, 0x28, 0x50, true},
        {"F4", SDL_SCANCODE_F4, SDLK_F4, KMOD_NUM, 0x73, 0x3E, false},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NUM, 0x7A, 0x57, false},
        {"right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NUM, 0x11, 0x1D, true},
        {"letter from the layout", SDL_SCANCODE_Q, SDLK_a, KMOD_NUM, 'A', 0x10, false},
        {"digit", SDL_SCANCODE_7, SDLK_7, KMOD_NUM, '7', 0x08, false},
        {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x68, 0x48, false},
        {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x26, 0x48, false},
        {"Yen", SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, KMOD_NUM, 0xDC, 0x7D, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GxKeyStateTable keys;
        GxSdlEventTranslator t(&keys);
        std::vector<GxWindowMessageRecord> out;
        t.Translate(KeyEvent(true, c.sc, c.sym, c.mod), 7, {}, false, out);
        t.Translate(KeyEvent(true, c.sc, c.sym, c.mod, 1), 7, {}, false, out);  // auto-repeat
        t.Translate(KeyEvent(false, c.sc, c.sym, c.mod), 7, {}, false, out);
        ASSERT_EQ(out.size(), 3u);
        // Repeat count 1 in the low word, scan code in bits 16 to 23, extended flag in bit 24. For
        // Left: 1 | 0x4B << 16 | 1 << 24 = 0x014B0001.
        const uint32_t base = 1u | (uint32_t(c.scan) << 16) | (c.ext ? 1u << 24 : 0u);
        EXPECT_EQ(out[0].window, 7u);
        EXPECT_EQ(out[0].message, GxWindowMessage::KeyDown);
        EXPECT_EQ(out[0].wParam, c.vk);
        EXPECT_EQ(uint32_t(out[0].lParam), base);
        EXPECT_EQ(out[1].message, GxWindowMessage::KeyDown);
        EXPECT_EQ(uint32_t(out[1].lParam), base | 1u << 30) << "a repeat was down before";
        EXPECT_EQ(out[2].message, GxWindowMessage::KeyUp);
        // On release both bit 30 (was down) and bit 31 (going up) are set, e.g. Left's up is
        // 0x014B0001 | 0xC0000000 = 0xC14B0001.
        EXPECT_EQ(uint32_t(out[2].lParam), base | 1u << 30 | 1u << 31);
        // After the up the key table must show the key released, so a stale down bit from the
        // press or repeat would fail here.
        EXPECT_EQ(keys.GetKeyState(c.vk) & 0x8000, 0);
    }
}

// The key table keeps each side of Ctrl apart (0xA2 left, 0xA3 right) as well as the shared 0x11,
// which stays down while either side is held.
TEST(CoreEvents, AltMakesSystemKeysAndKeyStateFollowsBothSides)
{
    GxKeyStateTable keys;
    GxSdlEventTranslator t(&keys);
    std::vector<GxWindowMessageRecord> out;
    t.Translate(KeyEvent(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL), 1, {}, false, out);
    t.Translate(KeyEvent(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL), 1, {}, false, out);
    t.Translate(KeyEvent(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL), 1, {}, false, out);
    // A negative state is how the table reports the down bit; masking with 0x8000 tests the same
    // bit as unsigned.
    EXPECT_LT(keys.GetKeyState(0x11), 0) << "right Ctrl still held";
    EXPECT_LT(keys.GetKeyState(0xA3), 0);
    EXPECT_EQ(keys.GetKeyState(0xA2) & 0x8000, 0);
    t.Translate(KeyEvent(false, SDL_SCANCODE_RCTRL, SDLK_RCTRL), 1, {}, false, out);
    EXPECT_EQ(keys.GetKeyState(0x11) & 0x8000, 0);

    out.clear();
    // F10 counts as a system key even without Alt. Alt itself gives wParam 0x12, and Return
    // pressed while Alt is held carries bit 29. F10 is never released here, so the five messages
    // are F10 down, Alt down, Return down, Return up and Alt up.
    t.Translate(KeyEvent(true, SDL_SCANCODE_F10, SDLK_F10), 1, {}, false, out);
    t.Translate(KeyEvent(true, SDL_SCANCODE_LALT, SDLK_LALT), 1, {}, false, out);
    t.Translate(KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN), 1, {}, false, out);
    t.Translate(KeyEvent(false, SDL_SCANCODE_RETURN, SDLK_RETURN), 1, {}, false, out);
    t.Translate(KeyEvent(false, SDL_SCANCODE_LALT, SDLK_LALT), 1, {}, false, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].message, GxWindowMessage::SysKeyDown);
    EXPECT_EQ(out[1].message, GxWindowMessage::SysKeyDown);
    EXPECT_EQ(out[1].wParam, 0x12u);
    EXPECT_EQ(out[2].message, GxWindowMessage::SysKeyDown);
    EXPECT_NE(uint32_t(out[2].lParam) & (1u << 29), 0u) << "Alt held";
    EXPECT_EQ(out[3].message, GxWindowMessageEx::SysKeyUp);
    EXPECT_EQ(out[4].message, GxWindowMessageEx::SysKeyUp);
}

TEST(CoreEvents, MouseWindowAndQuitEvents)
{
    GxKeyStateTable keys;
    GxSdlEventTranslator t(&keys);
    std::vector<GxWindowMessageRecord> out;
    SDL_Event e{};

    e.type = SDL_MOUSEMOTION;
    e.motion.x = -5;
    // 40000 does not fit a signed 16-bit half of lParam, so the translator clamps it to 32767
    // rather than letting it wrap. The -5 passes through unchanged.
    e.motion.y = 40000;  // beyond 16 bits: clamped
    t.Translate(e, 3, {100, 200}, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, GxWindowMessage::SetCursor);
    EXPECT_EQ(out[0].lParam, kGxSetCursorClientMove);
    EXPECT_EQ(out[1].message, GxWindowMessage::MouseMove);
    EXPECT_EQ(GxGetXParam(out[1].lParam), -5);
    EXPECT_EQ(GxGetYParam(out[1].lParam), 32767);

    // Shift held and the left button down: both in the key-state word of the press; the wheel
    // carries screen coordinates (window origin + the last position).
    out.clear();
    // The Shift press adds its own key message at out[0], so the mouse messages start at index 1.
    t.Translate(KeyEvent(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), 3, {}, false, out);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10;
    e.button.y = 20;
    t.Translate(e, 3, {100, 200}, true, out);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 11;
    e.motion.y = 21;
    t.Translate(e, 3, {100, 200}, true, out);  // captured: no cursor message
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    // The wheel event carries no position. The expected 111,221 is the window origin {100,200}
    // plus the last motion (11,21). The flipped direction turns y = 1 into a delta of -120.
    t.Translate(e, 3, {100, 200}, true, out);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 12;
    e.button.y = 22;
    t.Translate(e, 3, {100, 200}, true, out);
    e.button.button = SDL_BUTTON_X1;  // not a button the engine knows
    // X1 produces no message. The five are therefore the Shift key, LButtonDown, MouseMove,
    // MouseWheel and LButtonUp.
    t.Translate(e, 3, {100, 200}, true, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].message, GxWindowMessage::LButtonDown);
    EXPECT_EQ(out[1].wParam, GxMouseKeyState::LButton | GxMouseKeyState::Shift);
    EXPECT_EQ(out[2].message, GxWindowMessage::MouseMove);
    EXPECT_EQ(out[3].message, GxWindowMessage::MouseWheel);
    EXPECT_EQ(GxGetWheelDelta(out[3].wParam), -120);
    EXPECT_EQ(GxGetKeyStateParam(out[3].wParam), GxMouseKeyState::LButton | GxMouseKeyState::Shift);
    EXPECT_EQ(GxGetXParam(out[3].lParam), 111);
    EXPECT_EQ(GxGetYParam(out[3].lParam), 221);
    EXPECT_EQ(out[4].message, GxWindowMessage::LButtonUp);
    // Button-up reports the state after the release: only Shift remains, and the left button is
    // gone.
    EXPECT_EQ(out[4].wParam, GxMouseKeyState::Shift);

    struct WinCase
    {
        uint32_t type;
        uint8_t event;
        uint32_t message;  // 0: none
        GxWParam wParam;
    };
    // Rows run in order through the same translator, which carries state across them. Focus lost
    // after MINIMIZED expects 0x10000 (high word 1, low word 0), while focus gained after RESTORED
    // expects plain 1 again.
    const WinCase wins[] = {
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, GxWindowMessage::Activate, 1},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, 0, 0},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, GxWindowMessage::Activate, 0x10000},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, 0, 0},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, GxWindowMessage::Activate, 1},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, GxWindowMessage::Close, 0},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, GxWindowMessage::WindowPosChanged, 0},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, GxWindowMessage::WindowPosChanged, 0},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, GxWindowMessage::Paint, 0},
        {SDL_QUIT, 0, GxWindowMessage::Close, 0},
        {SDL_TEXTINPUT, 0, 0, 0},
    };
    for (const WinCase& w : wins) {
        out.clear();
        e = SDL_Event{};
        e.type = w.type;
        // SDL_QUIT becomes a Close like a window's close, and SDL_TEXTINPUT yields nothing. The
        // event byte is 0 for both of those rows.
        e.window.event = w.event;
        t.Translate(e, 3, {}, false, out);
        if (!w.message) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, w.message);
        EXPECT_EQ(out[0].wParam, w.wParam);
    }
}

}  // namespace
