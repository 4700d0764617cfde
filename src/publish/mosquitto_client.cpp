#include "publish/mosquitto_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kova::publish {
namespace {

// The library is set up once per process and never torn down while a client
// may exist.
bool LibraryReady() {
  static const bool ready = mosquitto_lib_init() == MOSQ_ERR_SUCCESS;
  return ready;
}

std::string ErrorText(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

constexpr auto kHousekeepingPeriod = std::chrono::seconds(5);
#ifdef _WIN32
// The system's CAs on Windows are its ROOT store, which the client's context
// reads when it is given neither a file nor a folder (tls_failure.cpp).
constexpr const char* kSystemCaFolder = "";
#else
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";
#endif

}  // namespace

MosquittoClient::MosquittoClient(ConnectSettings settings) : settings_(std::move(settings)) {
  if (!LibraryReady()) {
    setupError_ = "the MQTT library could not be initialised";
    return;
  }
  mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
  if (mosq_ == nullptr) {
    setupError_ = std::string("cannot create the MQTT client: ") + std::strerror(errno);
    return;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &OnConnectCb);
  mosquitto_disconnect_callback_set(mosq_, &OnDisconnectCb);
  mosquitto_publish_callback_set(mosq_, &OnPublishCb);
  mosquitto_message_callback_set(mosq_, &OnMessageCb);
  mosquitto_log_callback_set(mosq_, &OnLogCb);

  const OutMessage& will = settings_.will;
  int rc = mosquitto_will_set(mosq_, will.topic.c_str(), static_cast<int>(will.payload.size()),
                              will.payload.data(), will.qos, will.retain);
  if (rc != MOSQ_ERR_SUCCESS) {
    setupError_ = "cannot set the will: " + ErrorText(rc);
    return;
  }
  if (!settings_.username.empty()) {
    rc = mosquitto_username_pw_set(mosq_, settings_.username.c_str(),
                                   settings_.password ? settings_.password->c_str() : nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      setupError_ = "cannot set the user name: " + ErrorText(rc);
      return;
    }
  }
  if (settings_.broker.tls || !settings_.caFile.empty()) {
    // The system's CAs by their folder: libmosquitto 2.0 refuses a second
    // handshake when they were named by MOSQ_OPT_TLS_USE_OS_CERTS alone.
    const bool ownCa = !settings_.caFile.empty();
    if (ownCa && access(settings_.caFile.c_str(), R_OK) != 0) {
      setupError_ = "cannot read the CA file " + settings_.caFile + ": " + std::strerror(errno);
      return;
    }
    // Our own context, whose certificate check the watch sees in every
    // handshake, the first included (libmosquitto's context is made inside
    // the first connect, and its host name check gives OpenSSL no reason).
    void* context = tls_.Context(settings_.caFile, ownCa ? "" : kSystemCaFolder, settings_.broker.host);
    if (context == nullptr) {
      setupError_ = "cannot set up TLS" + (ownCa ? " with " + settings_.caFile : std::string()) +
                    ": OpenSSL could not read the CA certificates";
      return;
    }
    mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, context);
    mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);  // taken as it is
#ifdef _WIN32
    if (!ownCa) return;  // no file or folder for libmosquitto to name: the context is all
#endif
    rc = mosquitto_tls_set(mosq_, ownCa ? settings_.caFile.c_str() : nullptr, ownCa ? nullptr : kSystemCaFolder,
                           nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      setupError_ = "cannot set up TLS" +
                    (settings_.caFile.empty() ? std::string() : " with " + settings_.caFile) + ": " +
                    ErrorText(rc);
      return;
    }
  }
}

MosquittoClient::~MosquittoClient() {
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
}

bool MosquittoClient::Ready(std::string& error) const {
  error = setupError_;
  return setupError_.empty();
}

bool MosquittoClient::Connect(std::string& error) {
  if (mosq_ == nullptr || !setupError_.empty()) {
    error = setupError_;
    return false;
  }
  // A full connect each time (it keeps the messages in flight, as a
  // reconnect does): a reconnect after a failed TLS handshake is refused.
  // The handshake may fail inside it already (a broker on this host).
  tls_.Reset();
  const int rc = mosquitto_connect_async(mosq_, settings_.broker.host.c_str(), settings_.broker.port,
                                         settings_.keepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    error = rc == MOSQ_ERR_TLS ? TlsFailure() : ErrorText(rc);
    return false;
  }
  up_ = true;
  lastHousekeeping_ = std::chrono::steady_clock::now();
  return true;
}

bool MosquittoClient::Publish(const OutMessage& message, int& messageId) {
  if (mosq_ == nullptr) return false;
  inCall_ = true;
  const int rc = mosquitto_publish(mosq_, &messageId, message.topic.c_str(),
                                   static_cast<int>(message.payload.size()), message.payload.data(),
                                   message.qos, message.retain);
  inCall_ = false;
  // A refusal is left to the loop: a lost connection shows on the socket.
  return rc == MOSQ_ERR_SUCCESS;
}

bool MosquittoClient::Subscribe(const std::string& topic, int qos) {
  if (mosq_ == nullptr) return false;
  inCall_ = true;
  const int rc = mosquitto_subscribe(mosq_, nullptr, topic.c_str(), qos);
  inCall_ = false;
  return rc == MOSQ_ERR_SUCCESS;
}

void MosquittoClient::Disconnect() {
  if (mosq_ == nullptr || !up_) return;
  up_ = false;
  mosquitto_disconnect(mosq_);
  // Write the DISCONNECT out before the socket closes.
  mosquitto_loop_write(mosq_, 1);
}

int MosquittoClient::Socket() const { return mosq_ != nullptr && up_ ? mosquitto_socket(mosq_) : -1; }

bool MosquittoClient::WantWrite() const { return mosq_ != nullptr && up_ && mosquitto_want_write(mosq_); }

void MosquittoClient::OnReadable() {
  DeliverDeferred();
  if (up_) Check(mosquitto_loop_read(mosq_, 1), "read");
}

void MosquittoClient::OnWritable() {
  if (up_) Check(mosquitto_loop_write(mosq_, 1), "write");
}

void MosquittoClient::Housekeeping() {
  lastHousekeeping_ = std::chrono::steady_clock::now();
  if (up_) Check(mosquitto_loop_misc(mosq_), "keep-alive");
}

std::optional<std::chrono::steady_clock::time_point> MosquittoClient::Deadline() const {
  if (!deferred_.empty()) return std::chrono::steady_clock::now();
  if (!up_) return std::nullopt;
  return lastHousekeeping_ + kHousekeepingPeriod;
}

// A failed call on a live connection ends it (libmosquitto has closed the
// socket by then): reported once.
void MosquittoClient::Check(int rc, const char* what) {
  if (rc == MOSQ_ERR_SUCCESS || !up_) return;
  if (rc == MOSQ_ERR_TLS) return Lost(TlsFailure());
  Lost(std::string(what) + ": " + ErrorText(rc));
}

std::string MosquittoClient::TlsFailure() const {
  const std::string why = tls_.Describe(settings_.broker.host);
  // OpenSSL reported nothing: the connection itself failed under the
  // handshake (refused on one of the host's addresses, reset).
  return why.empty() ? "TLS: the connection ended during the handshake, with no error from OpenSSL" : why;
}

void MosquittoClient::Lost(const std::string& reason, EndKind kind) {
  if (!up_) return;
  up_ = false;
  if (events_ != nullptr) events_->OnDisconnected(reason, kind);
}

void MosquittoClient::OnConnectCb(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MosquittoClient*>(self);
  if (rc == CONNACK_REFUSED_BAD_USERNAME_PASSWORD) {
    client->Lost("the broker refused the login: bad user name or password", EndKind::kLoginRefused);
    return;
  }
  if (rc == CONNACK_REFUSED_NOT_AUTHORIZED) {
    // mosquitto says this for a wrong password too.
    client->Lost("the broker refused the login: not authorised (a wrong user name or password, or a user "
                 "without access)",
                 EndKind::kLoginRefused);
    return;
  }
  if (rc != 0) {
    client->Lost(std::string("the broker said no: ") + mosquitto_connack_string(rc));
    return;
  }
  if (client->events_ != nullptr) client->events_->OnConnected();
}

void MosquittoClient::OnDisconnectCb(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MosquittoClient*>(self);
  client->Lost(rc == 0 ? std::string("disconnected") : "connection lost: " + ErrorText(rc));
}

void MosquittoClient::OnLogCb(mosquitto*, void* self, int level, const char* line) {
  if (level == MOSQ_LOG_ERR) static_cast<MosquittoClient*>(self)->tls_.OnLogLine(line);
}

void MosquittoClient::OnPublishCb(mosquitto*, void* self, int mid) {
  auto* client = static_cast<MosquittoClient*>(self);
  if (client->inCall_) {
    client->deferred_.push_back(mid);
  } else if (client->events_ != nullptr) {
    client->events_->OnDelivered(mid);
  }
}

void MosquittoClient::DeliverDeferred() {
  while (!deferred_.empty() && events_ != nullptr) {
    std::vector<int> ids;
    ids.swap(deferred_);
    for (const int id : ids) events_->OnDelivered(id);
  }
}

void MosquittoClient::OnMessageCb(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<MosquittoClient*>(self);
  if (client->events_ == nullptr || message == nullptr || message->topic == nullptr) return;
  std::string payload;
  if (message->payload != nullptr && message->payloadlen > 0)
    payload.assign(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
  client->events_->OnMessage(message->topic, payload, message->retain);
}

}  // namespace kova::publish
