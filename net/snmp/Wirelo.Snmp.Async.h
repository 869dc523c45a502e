#pragma once
// SNMP Get on the asynchronous engine: one GetRequest for one object to one agent over
// UDP, reported through OnDone (a response, an agent's error status included) or OnError.
// SNMPv1 and SNMPv2c carry a community; SNMPv3 first discovers the agent's engine ID,
// boots and time from its unknown-engine report, then sends the request with keys
// localised to that engine. A reply counts only when it comes from the target's address
// and port and carries the request's ids; anything else is dropped silently.
//
// Pass phrases, master keys and localised keys are zero-filled when dropped and never
// appear in an error text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/snmp/Wirelo.Snmp.Protocol.h"
#include "net/snmp/Wirelo.Snmp.Usm.h"
#include "net/sockets/Wirelo.Async.Request.h"

namespace quenvail::net {

class TWireloSnmpAsync;
class TWireloSnmpRequest;

using TWireloSnmpEvent = std::function<void(TWireloSnmpRequest* request)>;

// The transition a request waits for (its pending action).
enum class TSnmpStepEvent : uint8_t { evNone = 0, evDiscover = 1, evRequest = 2, evDeadline = 3, evComplete = 4, evFail = 5 };

// Phase values of a request.
inline constexpr uint8_t kSnmpPhaseCreated = 0;
inline constexpr uint8_t kSnmpPhaseDiscovery = 1;
inline constexpr uint8_t kSnmpPhaseRequest = 2;
inline constexpr uint8_t kSnmpPhaseDone = 3;
inline constexpr uint8_t kSnmpPhaseFailed = 4;

class TWireloSnmpRequest : public TWireloAsyncRequest {
public:
    // Takes the client's settings and master keys; Get does the rest.
    TWireloSnmpRequest(TWireloSnmpAsync& owner, const TEndpoint& target);

    void Step(uint64_t now) override;
    // A response arrived (an agent's error status included; Outcome tells).
    bool Succeeded() const { return Phase == kSnmpPhaseDone; }
    int32_t ErrorStatus() const { return Response->ErrorStatus; }
    TWireloSnmpVarBindArray GetVarBinds() const { return Response->VarBinds; }

    TWireloSnmpAsync& Owner;
    uint8_t Phase = kSnmpPhaseCreated;
    TEndpoint Target;
    TWireloSnmpVersion Version;
    std::string Community;
    std::string UserName;
    TWireloSnmpAuthType AuthType;
    TWireloSnmpPrivType PrivType;
    std::string ContextName;
    TSnmpBytes ContextEngineId;
    int32_t Timeout;
    int32_t Attempts;
    std::unique_ptr<TWireloSnmpMessage> Message;
    std::unique_ptr<TWireloSnmpMessage> Response;
    std::unique_ptr<TWireloSnmpMessage> Discovery;
    TSnmpBytes Packet;
    bool WritePending = false;
    TWireloSnmpUsmKeys Keys;
    TSnmpBytes EngineId;
    int32_t EngineBoots = 0;
    int32_t EngineTime = 0;
    uint64_t TimeBase = 0;
    int32_t AttemptNo = 1;
    int32_t ReportCount = 0;
    int32_t MsgId = 0;
    int32_t RequestId = 0;
    TWireloSnmpOutcome Outcome = TWireloSnmpOutcome::soTimeout;
    std::string ErrorText;
    std::string ReportOid;
    bool Authenticated = false;
    TWireloSnmpEvent OnDone;
    TWireloSnmpEvent OnError;

private:
    friend class TWireloSnmpAsync;

    // Fails before the first transmission; the first Step reports it.
    void FailAtSubmission(TWireloSnmpOutcome outcome, const std::string& text);
    void Discover(uint64_t now);
    void Request(uint64_t now);
    void Send(uint64_t now);
    bool BuildPacket();
    void Transmit();
    void DeadlinePassed(uint64_t now);
    void Complete();
    void Fail();
    void ReadDatagrams();
    bool Accept(uint8_t* data, size_t length);
    bool AcceptDiscovery(uint8_t* data, size_t length);
    bool AcceptV3(uint8_t* data, size_t length);
    void HandleReport();
    int32_t CurrentEngineTime() const;
    int32_t NewId();

    // Master keys copied from the client (AuthKey: authentication, PrivKey: privacy).
    TWireloSnmpUsmKeys masterKeys_;
};

class TWireloSnmpAsync : public TWireloAsyncRequestManager {
public:
    // Raises EWireloException without an engine.
    explicit TWireloSnmpAsync(TWireloAsyncEngine* engine);
    ~TWireloSnmpAsync() override;

    // Never raises: settings that cannot work give a request that fails at the first Service.
    TWireloSnmpRequest* Get(const TEndpoint& target, const std::string& oid);

    TSnmpBytes ReceiveBuffer;
    uint64_t SaltCounter = 0;
    TWireloSnmpVersion Version = TWireloSnmpVersion::svV2c;
    std::string Community = "public";
    std::string UserName;
    TWireloSnmpAuthType AuthType = TWireloSnmpAuthType::satNone;
    std::string AuthPassword;
    TWireloSnmpPrivType PrivType = TWireloSnmpPrivType::sptNone;
    std::string PrivPassword;
    std::string ContextName;
    TSnmpBytes ContextEngineId;
    uint16_t DefaultPort = 161;
    int32_t Timeout = 2000;
    int32_t Attempts = 2;
    TWireloSnmpEvent OnDone;
    TWireloSnmpEvent OnError;

    // How often a master key was made from a pass phrase (the cache's effect shows here).
    uint32_t MasterKeyDerivations() const { return derivations_; }

private:
    friend class TWireloSnmpRequest;

    // Refreshes the cached master keys for the current settings; raises for settings
    // that cannot work.
    void PrepareMasterKeys();
    uint64_t& IdState() { return idState_; }

    uint64_t idState_ = 0;
    uint32_t derivations_ = 0;
    TWireloSnmpUsmKeys masterKeys_;  // AuthKey and PrivKey hold the master keys
    std::string authPhrase_;         // what the cached keys were made from
    TWireloSnmpAuthType authPhraseType_ = TWireloSnmpAuthType::satNone;
    std::string privPhrase_;
    TWireloSnmpAuthType privPhraseType_ = TWireloSnmpAuthType::satNone;
};

}  // namespace quenvail::net
