// What the save and load screens share: ten pages of eight save plates (slots 1 to 80), each
// plate with the slot's thumbnail and two text lines from the saved game's header, the page
// buttons "b01".."b10", the "new" mark on the slot saved last, the yes/no confirmation through
// the system screen's user dialog, and the back button (or a right click).
//
// A save folder may be the game's own, filled by its author: a plate costs a bounded amount
// whatever its files hold. It reads the head of its save (GxUserData::ReadGameDataHead), a
// thumbnail no larger than the picture a plate shows, and lays its two lines out once, cut to
// the plate's width. The plates are read in slices of kGxWorkSlicePerFrame, one a frame, and
// so is the load screen's check of each save's story (the records of the scripts it stands
// in, which near the package bound take most of a second to take).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "screen/GxSeqTransitBase.h"
#include "core/GxMath.h"
#include "game/GxSaveStory.h"
#include "game/GxUserData.h"

class GxCoreServices;
class GxTaskFolder;
class GxTaskLayer;
class GxTaskUIBase;
class GxTexture;

class SeqSaveLoadBase : public GxSeqTransitBase
{
public:
    static constexpr int32_t kPlateCount = 8;
    static constexpr int32_t kPageCount = 10;
    static constexpr int32_t kSlotCount = kPlateCount * kPageCount;

    struct Texts
    {
        const char16_t* name;          // the screen's task name
        const char16_t* background;    // picture in the UI picture folder
        const char16_t* confirmKey;    // the user dialog's key of the confirmation
        const char16_t* confirmText;
    };

    ~SeqSaveLoadBase() override;

    void OnSequenceEnter() override;
    void OnSequenceLeave() override;
    int Render(int32_t step, int64_t elapsed) override;
    // 0 clears the screen, 1 draws the screen transition, 2 the plates' thumbnails and texts.
    int Draw(int32_t param, int32_t layer) override;
    int OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick) override;

    int Update(int32_t step, int64_t elapsed) override;

    // Page buttons, thumbnails and headers of the shown page, the "new" mark: the plates are
    // read from here on, as many as a slice takes in this frame and the rest in the next ones.
    virtual void RefreshPlates();
    // Whether every plate of the shown page is read, and on the load screen every save's story
    // checked.
    bool ArePlatesRead() const;

    // Top left of plate 0..7 of a page (thumbnail corner), and where the "new" mark stands.
    static GxVector3 PlatePosition(int32_t plate);
    static GxVector3 NewMarkPosition(int32_t plate);
    // "gamedata%03d.gd" and "thumb%03d.png" of a slot, in the save folder.
    static std::u16string GameDataPath(int32_t slot);
    static std::u16string ThumbnailPath(int32_t slot);
    // The plate's two text lines as drawn. With markChangedStory, the second line of a save
    // made before its story changed says that it cannot be loaded, in place of its title.
    static std::u16string PlateLine1(const GxGameDataHeader& header, int32_t slot);
    static std::u16string PlateLine2(const GxGameDataHeader& header, bool markChangedStory = false);

    // The shown page's plates: slot, header, thumbnail (none without a picture) and the two
    // lines as drawn (none until the plate is read).
    int32_t GetPlateSlot(int32_t plate) const;
    const GxGameDataHeader& GetPlateHeader(int32_t plate) const { return m_Plates[Clamp(plate)].header; }
    GxTexture* GetPlateThumbnail(int32_t plate) const { return m_Plates[Clamp(plate)].thumbnail.get(); }
    const std::u16string& GetPlateLine(int32_t plate, int32_t line) const
    {
        return m_Plates[Clamp(plate)].lines[line == 0 ? 0 : 1];
    }
    int32_t GetPendingSlot() const { return m_PendingSlot; }

protected:
    SeqSaveLoadBase(const Texts& texts, GxTaskBase* parent);

    // Each true when it took the event. Plates open the confirmation unless a user dialog is
    // already open; the answer handlers close the dialog.
    bool OnPageButton(GxTaskUIBase* sender);
    bool OnPlate(GxTaskUIBase* sender);
    bool OnBackButton(GxTaskUIBase* sender);
    // "btn_dlguser_yes" of this screen's confirmation: the pending slot, which is then none;
    // 0 for any other event. "no" closes the dialog and drops the slot.
    int32_t TakeConfirmation(GxTaskUIBase* sender, bool* taken);
    static void PlayPushSound(GxTaskUIBase* sender);

    GxTaskUIBase* FindWidget(std::u16string_view localName, int32_t index);
    static GxCoreServices* Core();

    bool m_DisableEmptyPlates = false;
    bool m_MarkChangedStory = false;

private:
    struct Plate
    {
        bool read = false;
        GxGameDataHeader header;
        std::unique_ptr<GxTexture> thumbnail;
        std::u16string lines[2];
        // On the load screen, until its story is checked: what the save records of it, and the
        // records of its scripts taken so far.
        std::unique_ptr<GxSaveReader> story;
        std::unique_ptr<GxSaveStoryRecords> records;
    };

    static int32_t Clamp(int32_t plate) { return plate < 0 ? 0 : plate >= kPlateCount ? kPlateCount - 1 : plate; }
    void DrawPlates();
    // One slice of the plates' reading and checking.
    void AdvancePlates();
    void ReadPlate(int32_t plate);
    std::unique_ptr<GxTexture> ReadThumbnail(int32_t slot) const;
    // The text cut to the pixels given in the plates' font, at its first line break too.
    static std::u16string CutToWidth(std::u16string_view text, int64_t width);
    int64_t TextWidth(int32_t plate);
    void ShowNewMark(int32_t plate);

    Texts m_Texts;
    GxTaskFolder* m_UI = nullptr;
    GxTaskLayer* m_Background = nullptr;
    bool m_ImageSetAdded = false;
    int32_t m_PendingSlot = -1;
    Plate m_Plates[kPlateCount];
};
