/*
 * Implements the translator declared in the header. Translate switches on the SDL event type and
 * first updates the tracked state: mouse position, button bits, the minimised flag and the key
 * table. It then appends messages through a local post helper, so each message's parameters show
 * the state after the event. The key table is reached through a pointer, so GxGetKeyState sees
 * what this translator writes when both use the program's table.
 */
#include "platform/window/GxSdlEvents.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace {

// Each coordinate is clamped to the signed 16-bit range and stored as its 16-bit pattern, x in the
// low word and y in the high word. For example, x -5 and y 40000 become 0xFFFB and 0x7FFF, giving
// 0x7FFFFFFB.
GxLParam MakePointLParam(int32_t x, int32_t y)
{
    auto clamp16 = [](int32_t v) { return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767))); };
    return static_cast<GxLParam>(static_cast<uint32_t>(clamp16(x)) | (static_cast<uint32_t>(clamp16(y)) << 16));
}

struct ButtonInfo
{
    uint32_t down;
    uint32_t up;
    uint32_t bit;
};

// Any button other than left, right and middle returns false, so Translate drops it before
// touching the position or the button bits.
bool ButtonOf(uint8_t sdlButton, ButtonInfo& out)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        out = {GxWindowMessage::LButtonDown, GxWindowMessage::LButtonUp, GxMouseKeyState::LButton};
        return true;
    case SDL_BUTTON_RIGHT:
        out = {GxWindowMessage::RButtonDown, GxWindowMessage::RButtonUp, GxMouseKeyState::RButton};
        return true;
    case SDL_BUTTON_MIDDLE:
        out = {GxWindowMessage::MButtonDown, GxWindowMessage::MButtonUp, GxMouseKeyState::MButton};
        return true;
    default:
        return false;
    }
}

}  // namespace

// A null table means the program's shared one, the table GxGetKeyState reads; a test can pass a
// private table instead.
GxSdlEventTranslator::GxSdlEventTranslator(GxKeyStateTable* keys) : m_Keys(keys ? keys : &GxGetKeyStateTable()) {}

// The key table is left as it is; only the mouse, button and minimised state return to their
// defaults.
void GxSdlEventTranslator::Reset()
{
    m_Mouse = {};
    m_Buttons = 0;
    m_Minimised = false;
}

// Shift and Control are read as the side-neutral keys, which stay down while either side is held.
uint32_t GxSdlEventTranslator::GetKeyStateWord() const
{
    uint32_t w = m_Buttons;
    if (m_Keys->IsDown(GxVK::Shift)) w |= GxMouseKeyState::Shift;
    if (m_Keys->IsDown(GxVK::Control)) w |= GxMouseKeyState::Control;
    return w;
}

void GxSdlEventTranslator::Translate(const SDL_Event& e, GxWindowHandle window, GxWindowPoint windowPos, bool captured,
                                     std::vector<GxWindowMessageRecord>& out)
{
    auto post = [&](uint32_t message, GxWParam w, GxLParam l) { out.push_back({window, message, w, l}); };

    switch (e.type) {
    case SDL_QUIT:
        post(GxWindowMessage::Close, 0, 0);
        break;

    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The high word depends on an earlier MINIMIZED or RESTORED event, because only those
            // events change m_Minimised; on their own they post nothing.
            post(GxWindowMessage::Activate, 1u | (m_Minimised ? 0x10000u : 0u), 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            post(GxWindowMessage::Activate, m_Minimised ? 0x10000u : 0u, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_Minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_Minimised = false;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            post(GxWindowMessage::Close, 0, 0);
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            post(GxWindowMessage::WindowPosChanged, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            post(GxWindowMessage::Paint, 0, 0);
            break;
        default:
            break;
        }
        break;

    case SDL_MOUSEMOTION:
        // The position is stored before posting so that GetMousePos, and a later wheel event, use
        // it.
        m_Mouse = {e.motion.x, e.motion.y};
        if (!captured) post(GxWindowMessage::SetCursor, window, kGxSetCursorClientMove);
        post(GxWindowMessage::MouseMove, GetKeyStateWord(), MakePointLParam(e.motion.x, e.motion.y));
        break;

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        ButtonInfo b;
        if (!ButtonOf(e.button.button, b)) break;
        m_Mouse = {e.button.x, e.button.y};
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The bit changes before the post, so a left-button down carries LButton in wParam and its
        // up no longer does.
        if (down) m_Buttons |= b.bit;
        else m_Buttons &= ~b.bit;
        post(down ? b.down : b.up, GetKeyStateWord(), MakePointLParam(e.button.x, e.button.y));
        break;
    }

    case SDL_MOUSEWHEEL: {
        int32_t notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        // An event with no vertical notches, such as a horizontal-only scroll, posts nothing.
        if (notches == 0) break;
        // Two notches down, y -2, give -240, high word 0xFF10; more than 273 notches saturate at
        // the 16-bit limits.
        const int32_t delta = std::clamp(notches * 120, -32768, 32767);
        const GxWParam w = (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                           (GetKeyStateWord() & 0xFFFF);
        // The position is the last tracked client point plus the client origin, which gives
        // desktop coordinates.
        post(GxWindowMessage::MouseWheel, w, MakePointLParam(windowPos.x + m_Mouse.x, windowPos.y + m_Mouse.y));
        break;
    }

    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const bool numLock = (e.key.keysym.mod & KMOD_NUM) != 0;
        GxKeyCode key = GxSdlTranslateKey(e.key.keysym.scancode, e.key.keysym.sym, numLock);
        if (key.virtualKey == 0) break;
        // Read before the table changes, so a key-down can report whether the key was already
        // down.
        const bool previous = m_Keys->IsDown(key.virtualKey);
        // Track both the side-neutral and the side-specific state of modifiers.
        if (uint8_t side = GxSdlSideVirtualKey(e.key.keysym.scancode)) {
            m_Keys->SetDown(side, down);
            uint8_t other = side ^ 1;  // the pairs are (A0,A1), (A2,A3), (A4,A5)
            // The neutral key stays down while the other side is held: with both Shifts down,
            // releasing the left one leaves Shift down.
            m_Keys->SetDown(key.virtualKey, down || m_Keys->IsDown(other));
        } else {
            m_Keys->SetDown(key.virtualKey, down);
        }
        // Read after the update, so Alt's own press already counts as Alt held; its release counts
        // as a system key only because it is Menu itself.
        const bool altHeld = m_Keys->IsDown(GxVK::Menu);
        const bool system = altHeld || key.virtualKey == GxVK::F10 || key.virtualKey == GxVK::Menu;
        uint32_t message;
        if (down) message = system ? GxWindowMessage::SysKeyDown : GxWindowMessage::KeyDown;
        else message = system ? GxWindowMessageEx::SysKeyUp : GxWindowMessage::KeyUp;
        post(message, key.virtualKey, GxMakeKeyLParam(key, altHeld, down ? (previous || e.key.repeat) : true, !down));
        break;
    }

    default:
        break;
    }
}
