/*
 * Adds, removes and reads Windows Firewall rules through the firewall's COM interfaces. Each
 * public function opens a COM scope, then the policy, then the policy's rules, and gives up at the
 * first of these that fails. Adding first removes the rules of the same name. Reading copies each
 * rule into plain TFirewallRuleFacts, which JudgeInboundPort can judge without COM. The interface
 * owners are declared after the scope, so they are destroyed before it.
 */
#include "platform/service/firewall_rules.h"

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <memory>

#include "platform/process/com_windows.h"
#include "platform/process/system_error_text.h"
#include "platform/text/wide_text.h"

namespace {

// NET_FW_IP_PROTOCOL_ANY, which this netfw.h leaves out.
constexpr LONG AnyProtocol = 256;


// A BSTR keeps its length in front of the text it points to, so only SysFreeString may free it,
// not delete.
struct TBstrFree {
  void operator()(BSTR AText) const { SysFreeString(AText); }
};
using TBstr = std::unique_ptr<OLECHAR, TBstrFree>;

// SysAllocString copies the text, so the temporary wide string may go at the end of the line.
TBstr Bstr(const std::string& AText) { return TBstr(SysAllocString(WideFromUtf8(AText).c_str())); }

// A null BSTR stands for the empty text. The length comes from the string itself, not from a
// search for a zero.
std::string Text(BSTR AText) { return AText ? Utf8FromWide(std::wstring_view(AText, SysStringLen(AText))) : ""; }

std::string Failure(HRESULT AResult) {
  return SystemErrorText(static_cast<DWORD>(AResult)) + " (0x" + [AResult] {
    // Eight hexadecimal digits and the terminating zero: 0x80070005 fills all nine characters.
    char Hex[9];
    snprintf(Hex, sizeof(Hex), "%08lx", static_cast<unsigned long>(AResult));
    return std::string(Hex);
  }() + ")";
}

// Null on failure, with the reason in AError; callers test the pointer, not the text.
TComPtr<INetFwPolicy2> OpenPolicy(std::string& AError) {
  INetFwPolicy2* Policy = nullptr;
  const HRESULT Result = CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                                          __uuidof(INetFwPolicy2), reinterpret_cast<void**>(&Policy));
  if (FAILED(Result)) AError = "the firewall cannot be opened: " + Failure(Result);
  return TComPtr<INetFwPolicy2>(SUCCEEDED(Result) ? Policy : nullptr);
}

TComPtr<INetFwRules> OpenRules(INetFwPolicy2* APolicy, std::string& AError) {
  INetFwRules* Rules = nullptr;
  const HRESULT Result = APolicy->get_Rules(&Rules);
  if (FAILED(Result)) AError = "the firewall's rules cannot be read: " + Failure(Result);
  return TComPtr<INetFwRules>(SUCCEEDED(Result) ? Rules : nullptr);
}

// The firewall's Remove takes away one rule of the name per call.
bool RemoveNamed(INetFwRules* ARules, const std::string& AName, std::string& AError) {
  const TBstr Name = Bstr(AName);
  constexpr int MostRules = 64;  // rules of one name that anyone would have made
  for (int Removed = 0; Removed < MostRules; ++Removed) {
    // The result is judged only after Item has looked for the name again. When no such rule is
    // left, the work is done even if Remove failed, which makes a missing rule a success. With two
    // rules of the name, the first pass still finds one and the second finds none.
    const HRESULT Result = ARules->Remove(Name.get());
    INetFwRule* Left = nullptr;
    if (FAILED(ARules->Item(Name.get(), &Left)) || !Left) return true;
    // Item hands over a reference of its own; only the rule's presence matters here, so it is
    // released at once.
    Left->Release();
    if (FAILED(Result)) {
      AError = "the firewall rule \"" + AName + "\" cannot be removed: " + Failure(Result);
      return false;
    }
  }
  return true;
}

// The flags are true only when the property was read and has the wanted value. A rule whose state,
// direction or protocol cannot be read is therefore passed over by the judgement, and one whose
// action cannot be read counts as blocking.
TFirewallRuleFacts Facts(INetFwRule* ARule) {
  TFirewallRuleFacts Facts;
  BSTR Value = nullptr;
  if (SUCCEEDED(ARule->get_Name(&Value))) Facts.Name = Text(Value);
  SysFreeString(Value);
  // Cleared after freeing, so that a getter that fails without touching Value does not lead to a
  // second free of the old string; SysFreeString accepts null.
  Value = nullptr;
  if (SUCCEEDED(ARule->get_ApplicationName(&Value))) Facts.Application = Text(Value);
  SysFreeString(Value);
  Value = nullptr;
  if (SUCCEEDED(ARule->get_LocalPorts(&Value))) Facts.LocalPorts = Text(Value);
  SysFreeString(Value);
  VARIANT_BOOL Enabled = VARIANT_FALSE;
  Facts.Enabled = SUCCEEDED(ARule->get_Enabled(&Enabled)) && Enabled != VARIANT_FALSE;
  NET_FW_RULE_DIRECTION Direction = NET_FW_RULE_DIR_OUT;
  Facts.Inbound = SUCCEEDED(ARule->get_Direction(&Direction)) && Direction == NET_FW_RULE_DIR_IN;
  NET_FW_ACTION Action = NET_FW_ACTION_BLOCK;
  Facts.Allows = SUCCEEDED(ARule->get_Action(&Action)) && Action == NET_FW_ACTION_ALLOW;
  LONG Protocol = 0;
  // A rule for any protocol covers TCP as well.
  Facts.TakesTcp = SUCCEEDED(ARule->get_Protocol(&Protocol)) &&
                   (Protocol == NET_FW_IP_PROTOCOL_TCP || Protocol == AnyProtocol);
  LONG Profiles = 0;
  if (SUCCEEDED(ARule->get_Profiles(&Profiles))) Facts.Profiles = Profiles;
  return Facts;
}

}  // namespace

bool AddFirewallRule(const TFirewallRule& ARule, std::string& AError) {
  const TComScope Com(TComApartment::SingleThreaded);
  const TComPtr<INetFwPolicy2> Policy = OpenPolicy(AError);
  if (!Policy) return false;
  const TComPtr<INetFwRules> Rules = OpenRules(Policy.get(), AError);
  // The firewall accepts several rules of one name, so without this each call would add another
  // beside the old one.
  if (!Rules || !RemoveNamed(Rules.get(), ARule.Name, AError)) return false;
  INetFwRule* Made = nullptr;
  HRESULT Result = CoCreateInstance(__uuidof(NetFwRule), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwRule),
                                    reinterpret_cast<void**>(&Made));
  if (FAILED(Result)) {
    AError = "a firewall rule cannot be made: " + Failure(Result);
    return false;
  }
  // Owns the new rule from here on, through every return below.
  const TComPtr<INetFwRule> Rule(Made);
  const TBstr Name = Bstr(ARule.Name), Description = Bstr(ARule.Description), Grouping = Bstr(ARule.Grouping),
              Application = Bstr(ARule.Application);
  // The protocol before the ports: the firewall takes ports only for TCP and UDP.
  const HRESULT Steps[] = {
      Rule->put_Name(Name.get()),
      Rule->put_Description(Description.get()),
      Rule->put_Grouping(Grouping.get()),
      Rule->put_ApplicationName(Application.get()),
      Rule->put_Protocol(NET_FW_IP_PROTOCOL_TCP),
      Rule->put_Direction(NET_FW_RULE_DIR_IN),
      Rule->put_Action(NET_FW_ACTION_ALLOW),
      Rule->put_Profiles(ARule.Profiles),
      Rule->put_Enabled(VARIANT_TRUE),
  };
  // All the setters have run by now, in the order written, as a braced list is evaluated from left
  // to right; the loop reports the first that failed. No local ports are set, which leaves the
  // rule open for every port.
  for (const HRESULT Step : Steps) {
    if (FAILED(Step)) {
      AError = "the firewall rule cannot be set up: " + Failure(Step);
      return false;
    }
  }
  // Until this call the rule is a loose object without effect, so a failed setter above leaves no
  // half-made rule in the firewall.
  Result = Rules->Add(Rule.get());
  if (FAILED(Result)) {
    AError = "the firewall rule \"" + ARule.Name + "\" cannot be added: " + Failure(Result);
    return false;
  }
  return true;
}

bool RemoveFirewallRule(const std::string& AName, std::string& AError) {
  const TComScope Com(TComApartment::SingleThreaded);
  const TComPtr<INetFwPolicy2> Policy = OpenPolicy(AError);
  if (!Policy) return false;
  const TComPtr<INetFwRules> Rules = OpenRules(Policy.get(), AError);
  // When the rules cannot be opened, OpenRules has already filled AError.
  return Rules && RemoveNamed(Rules.get(), AName, AError);
}

std::optional<TFirewallState> ReadFirewallState() {
  const TComScope Com(TComApartment::SingleThreaded);
  std::string Error;
  const TComPtr<INetFwPolicy2> Policy = OpenPolicy(Error);
  if (!Policy) return std::nullopt;
  TFirewallState State;
  LONG Current = 0;
  if (FAILED(Policy->get_CurrentProfileTypes(&Current))) return std::nullopt;
  State.CurrentProfiles = Current;
  // The record starts as enabled; from here only a current profile with its firewall on may say
  // so. With Current at 6 the domain profile is skipped, and either of the other two is enough.
  State.Enabled = false;
  for (const long Profile : {FirewallDomainProfile, FirewallPrivateProfile, FirewallPublicProfile}) {
    VARIANT_BOOL On = VARIANT_FALSE;
    if ((Current & Profile) == 0) continue;
    // A profile that cannot be asked ends the reading, as leaving it out could report the firewall
    // as off when it is on.
    if (FAILED(Policy->get_FirewallEnabled(static_cast<NET_FW_PROFILE_TYPE2>(Profile), &On))) return std::nullopt;
    if (On != VARIANT_FALSE) State.Enabled = true;
  }
  const TComPtr<INetFwRules> Rules = OpenRules(Policy.get(), Error);
  if (!Rules) return std::nullopt;
  IUnknown* EnumeratorObject = nullptr;
  if (FAILED(Rules->get__NewEnum(&EnumeratorObject)) || !EnumeratorObject) return std::nullopt;
  const TComPtr<IUnknown> EnumeratorOwner(EnumeratorObject);
  IEnumVARIANT* Enumerator = nullptr;
  if (FAILED(EnumeratorObject->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&Enumerator))))
    return std::nullopt;
  // QueryInterface added a reference of its own, so this owner and EnumeratorOwner each release
  // one.
  const TComPtr<IEnumVARIANT> Items(Enumerator);
  VARIANT Item;
  VariantInit(&Item);
  ULONG Fetched = 0;
  // Next answers S_FALSE once fewer items are left than asked for, which ends the loop.
  while (Items->Next(1, &Item, &Fetched) == S_OK && Fetched == 1) {
    INetFwRule* Rule = nullptr;
    if (Item.vt == VT_DISPATCH && Item.pdispVal &&
        SUCCEEDED(Item.pdispVal->QueryInterface(__uuidof(INetFwRule), reinterpret_cast<void**>(&Rule)))) {
      // The facts hold copies of the texts, so the rule can be released right after.
      State.Rules.push_back(Facts(Rule));
      Rule->Release();
    }
    // Releases the reference the item itself holds and empties it for the next round.
    VariantClear(&Item);
  }
  return State;
}
