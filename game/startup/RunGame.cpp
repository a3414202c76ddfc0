#include "startup/RunGame.h"

#include <windows.h>

#include "Core/BaseFunc.h"
#include "Windows/LibraryWin.h"
#include "Windows/SoundWin.h"
#include "Windows/Window.h"
#include "messages/MessageTable.h"

int RunGame() {
  // The game passes all narrow text to the library as UTF-8.
  BaseFunc_SetCharCodeFormat(65001);
  UiLanguage = ChooseUiLanguageFromSystem();

  Window_SetStyleMode(7);
  Window_SetDisplayScale(1.0, -1.0);
  // XAudio2, with DirectSound when it cannot start.
  SoundWin_SetUseXAudio2(1);
  if (Library_Initialize() == -1) {
    MessageBoxW(nullptr,
                GetMessageTextW(L"起動に失敗しました。\r\nすでにZuzi.exeが実行されている可能性があります。\r\n\r\n"
                                L"※タスクバー上にもZuziを確認できない場合は、\r\n"
                                L"　Ctrl+Alt+Delの「タスクマネージャ」からZuziプロセスを切ってください。"),
                GetMessageTextW(L"エラー"), MB_OK);
    return -1;
  }
  return 0;
}

void ShutDownGame() { Library_Terminate(); }
