/*
 * Reads screen pixels and compares bitmaps for the dialog tests, and opens and tears down one
 * dialog per test through a weak reference that clears itself when the toolkit deletes the window.
 */
#include "tests/app/dialog_fixture.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include "platform/folders.h"

wxColour ScreenColourAt(wxWindow* window, wxPoint at) {
    const wxPoint screenAt = window->GetScreenPosition() + at;
    wxBitmap pixel(1, 1, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(pixel);
        memory.Blit(0, 0, 1, 1, &screen, screenAt.x, screenAt.y);
    }
    wxImage image = pixel.ConvertToImage();
    return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
    // Only the RGB bytes are compared; a mask or an alpha channel does not count.
    return std::equal(ia.GetData(), ia.GetData() + ia.GetWidth() * ia.GetHeight() * 3,
                      ib.GetData());
}

ReelsmithDlg* DialogFixture::Open(const std::string& programFolder, bool show) {
    // This is set before the dialog is built, so the dialog looks for its skin under this folder.
    platform::OverrideProgramFolder(programFolder);
    dialog = new ReelsmithDlg(nullptr, 1, "Reelsmith");
    if (show) {
        EXPECT_TRUE(testsupport::ShowAndWaitUntilPainted(dialog)) << "never painted";
    }
    return dialog.get();
}

bool DialogFixture::WaitUntilDialogGone() {
    return testsupport::RunToolkitUntil([&] { return !dialog; });
}

void DialogFixture::TearDown() {
    if (dialog) dialog->Destroy();
    EXPECT_TRUE(WaitUntilDialogGone());
    platform::OverrideProgramFolder("");
}
