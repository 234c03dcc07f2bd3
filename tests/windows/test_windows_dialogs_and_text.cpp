// What Kelvaro hands to Windows: texts as UTF-16, the system dialogs' styles and filters, text
// files with CR LF, and the program's icons decoded by the toolkit as the window shows them.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>
#include <fx.h>
// After fx.h, which it builds on.
#include <FXPNGImage.h>

#include <string>

#include "icons.h"
#include "platform/text_lines.h"
#include "platform/windows/system_dialogs.h"
#include "platform/windows/wide_text.h"

TEST(WindowsText, Utf8ReachesWindowsAsUtf16AndComesBack) {
  const std::string title = "ORVELT\xC2\xAE tessaro InstallTool - Ver 2.13";
  const std::wstring wide = wide_text(title);
  EXPECT_EQ(wide, L"ORVELT\u00AE tessaro InstallTool - Ver 2.13");
  EXPECT_EQ(utf8_text(wide), title);
  const std::string path = "C:\\Users\\J\xC3\xB8rgen\\Documents\\trace \xE2\x82\xAC.txt";
  EXPECT_EQ(utf8_text(wide_text(path)), path);
  EXPECT_EQ(wide_text(""), L"");
}

TEST(WindowsDialogs, MessageBoxesCarryTheirIconAndOkCancelStartsOnCancel) {
  const struct {
    MessageKind kind;
    UINT buttons, icon;
  } cases[] = {{MessageKind::Error, MB_OK, MB_ICONERROR},
               {MessageKind::Information, MB_OK, MB_ICONINFORMATION},
               {MessageKind::Warning, MB_OK, MB_ICONWARNING},
               {MessageKind::OkCancel, MB_OKCANCEL, MB_ICONQUESTION}};
  for (const auto& c : cases) {
    const UINT style = message_box_style(c.kind);
    EXPECT_EQ(style & MB_TYPEMASK, c.buttons);
    EXPECT_EQ(style & MB_ICONMASK, c.icon);
    EXPECT_EQ(style & MB_MODEMASK, static_cast<UINT>(MB_APPLMODAL)) << "the owner takes no input while it is open";
  }
  EXPECT_EQ(message_box_style(MessageKind::OkCancel) & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  EXPECT_EQ(message_box_style(MessageKind::Error) & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON1));
}

TEST(WindowsDialogs, FileDialogsFiltersAndFlags) {
  EXPECT_EQ(file_filter_text({{"Binary Files (*.bin)", "*.bin"}, {"All Files (*.*)", "*.*"}}),
            std::wstring(L"Binary Files (*.bin)\0*.bin\0All Files (*.*)\0*.*\0\0", 48));
  const DWORD open = open_file_flags();
  for (DWORD flag : {OFN_EXPLORER, OFN_FILEMUSTEXIST, OFN_HIDEREADONLY}) EXPECT_TRUE(open & flag) << flag;
  const DWORD save = save_file_flags();
  for (DWORD flag : {OFN_EXPLORER, OFN_HIDEREADONLY, OFN_PATHMUSTEXIST}) EXPECT_TRUE(save & flag) << flag;
  EXPECT_FALSE(save & OFN_FILEMUSTEXIST);
}

// FOX built without PNG support decodes every PNG as a 32 x 32 box reading "PNG", in black
// and white and opaque: each icon must come out at its own size, in colour, partly see-through.
TEST(WindowsIcons, EveryPngIconDecodesToItsOwnPixels) {
  const struct {
    const unsigned char* png;
    FXint size;
  } icons[] = {{kelvaro16, 16}, {kelvaro32, 32}, {kelvaro48, 48}};
  for (const auto& icon : icons) {
    FXMemoryStream stream;
    stream.open(FXStreamLoad, const_cast<FXuchar*>(icon.png));
    EXPECT_TRUE(fxcheckPNG(stream)) << icon.size;
    FXColor* pixels = nullptr;
    FXint width = 0, height = 0;
    ASSERT_TRUE(fxloadPNG(stream, pixels, width, height)) << icon.size;
    EXPECT_EQ(width, icon.size);
    EXPECT_EQ(height, icon.size);
    bool coloured = false, see_through = false;
    for (FXint i = 0; i < width * height; ++i) {
      const FXColor c = pixels[i];
      coloured |= FXREDVAL(c) != FXGREENVAL(c) || FXGREENVAL(c) != FXBLUEVAL(c);
      see_through |= FXALPHAVAL(c) != 255;
    }
    EXPECT_TRUE(coloured) << icon.size;
    EXPECT_TRUE(see_through) << icon.size;
    FXFREE(&pixels);
  }
}

// A saved trace and a result CSV open in Notepad with their lines.
TEST(WindowsText, WrittenTextFilesEndTheirLinesInCrLf) {
  EXPECT_EQ(with_system_line_ends("Kelvaro trace\n12:00:00 Tx: 10 5B\n\nlast"),
            "Kelvaro trace\r\n12:00:00 Tx: 10 5B\r\n\r\nlast");
  EXPECT_EQ(with_system_line_ends("row,result\r\n1,ok\n"), "row,result\r\n1,ok\r\n") << "no CR is doubled";
  EXPECT_EQ(with_system_line_ends("\n"), "\r\n");
}
