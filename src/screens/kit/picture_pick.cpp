/*
 * Runs one file pick at a time and hands back the picture or nothing. The flag picking_ is raised
 * before the wait and lowered after it, whether the pick succeeded or threw, or later picks would
 * be turned away.
 */
#include "screens/kit/picture_pick.h"

#include <QPointer>

#include "backend/backend_error.h"
#include "screens/screen_state.h"
#include "services/picture_import.h"

namespace venquil {

PicturePick::PicturePick(FileDialogs* files, QString title, int maxSide, QString failurePrefix)
    : files_(files), title_(std::move(title)), maxSide_(maxSide), failurePrefix_(std::move(failurePrefix)) {}

QCoro::Task<std::optional<QString>> PicturePick::pick(ScreenState& screen) {
  std::optional<QString> picked;
  if (files_ == nullptr || picking_) co_return picked;
  // This pick lives in the screen's state: after the wait it is touched
  // only while the screen is there.
  const QPointer<ScreenState> self(&screen);
  ScreenContext* context = &screen.context();
  const QString prefix = failurePrefix_;
  const QString title = title_;
  picking_ = true;
  QString failure;
  try {
    auto picking = pictures::pickPicture(*files_, title, maxSide_);
    const std::optional<QString> answer = co_await std::move(picking);
    picked = answer;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  // With the screen gone this object is gone too, so picking_ is left alone and a failure is not
  // shown.
  if (!self) {
    picked.reset();
    co_return picked;
  }
  picking_ = false;
  if (!failure.isEmpty()) {
    context->showNotice(prefix + failure);
    picked.reset();
  }
  co_return picked;
}

}  // namespace venquil
