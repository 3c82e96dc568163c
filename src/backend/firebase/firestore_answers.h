// What Firestore's REST answers say, read from their bytes alone so that
// every answer a server or a proxy may send is handled the same way: a
// document, a runQuery page, a write's acknowledgement or a refusal.
#pragma once

#include "backend/backend_error.h"
#include "core/json.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace venquil::backend::firebase {

// A text from the server, on one line and at most about 200 characters.
QString shortened(QString text);

BackendError unreadableAnswer();

// What a refusal says: google.rpc.Status as {"error":{...}}, alone or as an
// element of runQuery's array.
struct Refusal {
  int httpStatus = 0;
  QString status;  // PERMISSION_DENIED, UNAVAILABLE, ...
  QString message;
};

// Never throws: a body that is no Status leaves the HTTP status to speak.
Refusal readRefusal(int httpStatus, const QByteArray& body);
// A request refused for its size: no retry or wait changes the answer.
bool isTooLarge(const Refusal& r);
// Worth another try after a pause: the server is busy or was cut off, not
// refusing the request itself.
bool isTransient(const Refusal& r);
BackendError errorOf(const Refusal& r);

// Documents read so far: ids and plain objects.
struct Collected {
  QStringList ids;
  std::shared_ptr<json::Document> array = [] {
    auto a = std::make_shared<json::Document>();
    a->SetArray();
    return a;
  }();

  // One Firestore document, {"name","fields",...}. Throws BackendError.
  void add(const json::Value& document);
};

// Throws BackendError for a body that is not JSON.
json::Document parseAnswer(const QByteArray& body);
// A write is taken as done only on Firestore's own answer: a portal or proxy
// that answers 200 with a page of its own has written nothing.
void expectObject(const QByteArray& body);
// Adds the documents of one runQuery answer and gives how many it held.
// Throws BackendError for an unreadable answer or one that reports an error.
int addQueryPage(const QByteArray& answerText, Collected& found);

}  // namespace venquil::backend::firebase
