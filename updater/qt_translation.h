// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;

namespace lanxing {

// Installs Qt's own Chinese translation (qtbase_zh_CN.qm) in `app`, so that
// the standard buttons and dialogs read 确定, 取消, 重试 like the texts around
// them, whatever the system's language. Looked for in Qt's translations
// folder (Debian: qt6-translations-l10n), then in "translations" beside the
// executable (a portable folder, Windows). False when neither has it: the
// buttons then stay in Qt's English.
bool installQtChineseTranslation(QCoreApplication& app);

} // namespace lanxing
