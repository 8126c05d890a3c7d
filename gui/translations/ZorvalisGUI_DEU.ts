<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="de_DE">
  <context>
    <name>CZVBaseView</name>
    <message>
      <source>S&amp;prache</source>
      <translation>S&amp;prache</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;starten</source>
      <translation>Signaturvorgang &amp;starten</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;unterbrechen</source>
      <translation>Signaturvorgang &amp;unterbrechen</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;abbrechen</source>
      <translation>Signaturvorgang &amp;abbrechen</translation>
    </message>
    <message>
      <source>&amp;Beenden</source>
      <translation>&amp;Beenden</translation>
    </message>
    <message>
      <source>Ereignisanzeige löschen</source>
      <translation>Ereignisanzeige löschen</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistik</translation>
    </message>
    <message>
      <source>&amp;Info über Zorvalis Lite</source>
      <translation>&amp;Info über Zorvalis Lite</translation>
    </message>
    <message>
      <source>&amp;Info über Pelto Zorvalis</source>
      <translation>&amp;Info über Pelto Zorvalis</translation>
    </message>
    <message>
      <source>&amp;Symbolleiste</source>
      <translation>&amp;Symbolleiste</translation>
    </message>
    <message>
      <source>Status&amp;leiste</source>
      <translation>Status&amp;leiste</translation>
    </message>
    <message>
      <source>Minimierte Anwendung in Systemtray anzeigen</source>
      <translation>Minimierte Anwendung in Systemtray anzeigen</translation>
    </message>
    <message>
      <source>Startfenster anzeigen</source>
      <translation>Startfenster anzeigen</translation>
    </message>
    <message>
      <source>Deutsch</source>
      <translation>Deutsch</translation>
    </message>
    <message>
      <source>Englisch</source>
      <translation>Englisch</translation>
    </message>
    <message>
      <source>&amp;Steuerung</source>
      <translation>&amp;Steuerung</translation>
    </message>
    <message>
      <source>&amp;Einstellungen</source>
      <translation>&amp;Einstellungen</translation>
    </message>
    <message>
      <source>&amp;Ansicht</source>
      <translation>&amp;Ansicht</translation>
    </message>
    <message>
      <source>&amp;Hilfe</source>
      <translation>&amp;Hilfe</translation>
    </message>
    <message>
      <source>Symbolleiste</source>
      <translation>Symbolleiste</translation>
    </message>
    <message>
      <source>Automatischer Start</source>
      <translation>Automatischer Start</translation>
    </message>
    <message>
      <source>Der Signaturvorgang wird automatisch mit diesem Zertifikat gestartet:
%1</source>
      <translation>Der Signaturvorgang wird automatisch mit diesem Zertifikat gestartet:
%1</translation>
    </message>
    <message>
      <source>PIN-Eingabe</source>
      <translation>PIN-Eingabe</translation>
    </message>
    <message>
      <source>Bitte geben Sie Ihre PIN ein:</source>
      <translation>Bitte geben Sie Ihre PIN ein:</translation>
    </message>
    <message>
      <source>Dokumentprüfung</source>
      <translation>Dokumentprüfung</translation>
    </message>
    <message>
      <source>Soll dieses Dokument signiert werden?
%1
(Dokument %2 von %3)</source>
      <translation>Soll dieses Dokument signiert werden?
%1
(Dokument %2 von %3)</translation>
    </message>
  </context>
  <context>
    <name>CZorvalisLiteView</name>
    <message>
      <source>&amp;Allgemein</source>
      <translation>&amp;Allgemein</translation>
    </message>
    <message>
      <source>&amp;Smartcard-Unterstützung</source>
      <translation>&amp;Smartcard-Unterstützung</translation>
    </message>
  </context>
  <context>
    <name>CZorvalisView</name>
    <message>
      <source>&amp;Allgemein</source>
      <translation>&amp;Allgemein</translation>
    </message>
    <message>
      <source>&amp;Signatur</source>
      <translation>&amp;Signatur</translation>
    </message>
    <message>
      <source>Module</source>
      <translation>Module</translation>
    </message>
    <message>
      <source>&amp;Verzeichnisüberwachung</source>
      <translation>&amp;Verzeichnisüberwachung</translation>
    </message>
    <message>
      <source>&amp;Kofax Textplus Konnektor</source>
      <translation>&amp;Kofax Textplus Konnektor</translation>
    </message>
    <message>
      <source>Capture XML Konnektor</source>
      <translation>Capture XML Konnektor</translation>
    </message>
    <message>
      <source>&amp;Webservice Konnektor</source>
      <translation>&amp;Webservice Konnektor</translation>
    </message>
    <message>
      <source>SMTP Konnektor</source>
      <translation>SMTP Konnektor</translation>
    </message>
    <message>
      <source>Zorvalis &amp;Pro Knoten</source>
      <translation>Zorvalis &amp;Pro Knoten</translation>
    </message>
    <message>
      <source>Netzwerk Konnektor</source>
      <translation>Netzwerk Konnektor</translation>
    </message>
    <message>
      <source>Kodak Capture Pro Konnektor</source>
      <translation>Kodak Capture Pro Konnektor</translation>
    </message>
    <message>
      <source>&amp;Smartcard-Unterstützung</source>
      <translation>&amp;Smartcard-Unterstützung</translation>
    </message>
  </context>
  <context>
    <name>InterimDialogs</name>
    <message>
      <source>Nur Zeitstempel</source>
      <translation>Nur Zeitstempel</translation>
    </message>
    <message>
      <source>Zertifikatsauswahl</source>
      <translation>Zertifikatsauswahl</translation>
    </message>
    <message>
      <source>Es ist kein Zertifikat verfügbar.</source>
      <translation>Es ist kein Zertifikat verfügbar.</translation>
    </message>
    <message>
      <source>Zertifikat:</source>
      <translation>Zertifikat:</translation>
    </message>
    <message>
      <source>Profilauswahl</source>
      <translation>Profilauswahl</translation>
    </message>
    <message>
      <source>Profil:</source>
      <translation>Profil:</translation>
    </message>
    <message>
      <source>Info über Zorvalis Lite</source>
      <translation>Info über Zorvalis Lite</translation>
    </message>
    <message>
      <source>Info über Pelto Zorvalis</source>
      <translation>Info über Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistik</translation>
    </message>
    <message>
      <source>Verarbeitet: %1
Erfolgreich: %2
Fehlerhaft: %3</source>
      <translation>Verarbeitet: %1
Erfolgreich: %2
Fehlerhaft: %3</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Diese Einstellungen sind noch nicht verfügbar.</source>
      <translation>Diese Einstellungen sind noch nicht verfügbar.</translation>
    </message>
  </context>
</TS>
