// The error dialog's buttons and its answers without a display.
#include "engine/platform/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_clipboard;
void RecordClipboard(const char* text) { g_clipboard.emplace_back(text); }

TEST(ErrorDialog, ButtonsCopyClearAbortIgnore) {
  g_clipboard.clear();
  ErrorDialogState state{"FATAL ERROR in action number 1", false};
  EXPECT_EQ(ErrorDialog_Press(&state, kErrorButtonCopy, RecordClipboard), -1);
  ASSERT_EQ(g_clipboard.size(), 1u);
  EXPECT_EQ(g_clipboard[0], "FATAL ERROR in action number 1");

  // After Clear the text is forgotten: Copy copies nothing and the dialog stays open.
  EXPECT_EQ(ErrorDialog_Press(&state, kErrorButtonClear, RecordClipboard), -1);
  EXPECT_EQ(ErrorDialog_Press(&state, kErrorButtonCopy, RecordClipboard), -1);
  EXPECT_EQ(g_clipboard.size(), 1u);

  EXPECT_EQ(ErrorDialog_Press(&state, kErrorButtonAbort, RecordClipboard), kErrorDialogAbort);
  EXPECT_EQ(ErrorDialog_Press(&state, kErrorButtonIgnore, RecordClipboard), kErrorDialogIgnore);
}

TEST(ErrorDialog, WithoutADisplayAnswersAtOnce) {
  // No window exists in this process: a report that may be ignored goes on, one that may not
  // ends the game.
  EXPECT_EQ(Dialogs_ShowErrorDialog("report", true), kErrorDialogIgnore);
  EXPECT_EQ(Dialogs_ShowErrorDialog("report", false), kErrorDialogAbort);
}

TEST(MessageBox, WithoutADisplayGoesToTheConsole) {
  ::testing::internal::CaptureStdout();
  Dialogs_ShowMessageBox("Unable to find game!!: x.win", "Error");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: Unable to find game!!: x.win\n");
}

}  // namespace
