#pragma once
// The one way a settings page takes a picture from disk (the company's
// logo, a member's own picture): one file dialog at a time, the picture
// kept as the pictures service makes it, and a failure told in the
// notice's plain colours, since nothing was lost and the shown picture stays.
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace venquil {

class FileDialogs;
class ScreenState;

class PicturePick {
 public:
  // `files` may be null: nothing can then be picked. `failurePrefix` stands
  // before the error's text.
  PicturePick(FileDialogs* files, QString title, int maxSide, QString failurePrefix);

  [[nodiscard]] bool canPick() const { return files_ != nullptr; }
  [[nodiscard]] bool isPicking() const { return picking_; }

  // The picture chosen, in its stored form; none when the user gave up,
  // when the pick failed, when one is already open, or when `screen` (whose
  // member this is) went meanwhile.
  QCoro::Task<std::optional<QString>> pick(ScreenState& screen);

 private:
  FileDialogs* files_;
  QString title_;
  int maxSide_;
  QString failurePrefix_;
  bool picking_ = false;
};

}  // namespace venquil
