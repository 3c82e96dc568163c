// Where the database gets the signed-in account's ID token from: the sign-in
// service in the program, a stand-in in tests.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace venquil::backend::firebase {

class IdTokenSource {
 public:
  virtual ~IdTokenSource() = default;
  // A token that is not about to expire; a fresh one when `forceRefresh`
  // (the server refused the last). Empty when nobody is signed in: the
  // request then goes without one and the access rules refuse it. Throws
  // BackendError when a token cannot be had.
  virtual QCoro::Task<QString> idToken(bool forceRefresh) = 0;
};

}  // namespace venquil::backend::firebase
