#!/usr/bin/env bash
# smtp_exports_test.sh LIBRARY: the core library exports the five classes of
# the SMTP client (with their type information, for callers that derive or
# catch), and none of the client's private helpers.
set -euo pipefail
lib=$1
defined=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- | sed 's/@.*//' | sort -u)
for name in \
  "CSMTPSocket::Create()" \
  "CSMTPAddress::GetRegularFormat[abi:cxx11]() const" \
  "CSMTPAttachment::Attach(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)" \
  "CSMTPMessage::AddMultipleRecipients(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, int)" \
  "CSMTPConnection::SendMessage(CSMTPMessage&)" \
  "CSMTPConnection::GetLastError()" \
  "vtable for CSMTPMessage" "vtable for CSMTPConnection" "typeinfo for CSMTPConnection"; do
  grep -qxF "$name" <<<"$defined" || { echo "$(basename "$lib") does not export $name"; exit 1; }
done
if grep -q "^zv::smtp::" <<<"$defined"; then
  echo "private helpers exported:"
  grep "^zv::smtp::" <<<"$defined"
  exit 1
fi
echo "the SMTP client's classes are exported, its helpers are not"
