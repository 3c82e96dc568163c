#pragma once
// What a notice says and how it looks, as plain values: screen states make
// them without linking any widget, the window's Notices shows them.
#include <QString>
#include <Qt>

#include <chrono>
#include <functional>
#include <optional>

namespace venquil::ui {

using namespace std::chrono_literals;

enum class NoticeStyle { standard, error, success };

inline constexpr std::chrono::milliseconds kNoticeDuration = 4s;

struct NoticeAction {
  QString label;
  std::function<void()> onPressed;
  std::optional<Qt::GlobalColor> color;  // the scheme's inverse primary when none
  // Whether the notice still leaves after its duration; otherwise it stays
  // until the action is pressed or the notice is dismissed.
  bool timed = false;
};

struct Notice {
  QString message;
  NoticeStyle style = NoticeStyle::standard;
  std::chrono::milliseconds duration = kNoticeDuration;
  std::optional<NoticeAction> action;
};

}  // namespace venquil::ui
