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
  <context>
    <name>CAboutDlg</name>
    <message>
      <source>Info über Pelto Zorvalis</source>
      <translation>Info über Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Produktname:</source>
      <translation>Produktname:</translation>
    </message>
    <message>
      <source>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</source>
      <translation>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</translation>
    </message>
    <message>
      <source>Versionsinformationen</source>
      <translation>Versionsinformationen</translation>
    </message>
    <message>
      <source>Links</source>
      <translation>Links</translation>
    </message>
    <message>
      <source>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</source>
      <translation>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</translation>
    </message>
    <message>
      <source>kryptographische Checksumme (SHA-256)</source>
      <translation>kryptographische Checksumme (SHA-256)</translation>
    </message>
    <message>
      <source>Fertig</source>
      <translation>Fertig</translation>
    </message>
  </context>
  <context>
    <name>CLiteAboutDlg</name>
    <message>
      <source>Über </source>
      <translation>Über </translation>
    </message>
    <message>
      <source>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</source>
      <translation>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</translation>
    </message>
    <message>
      <source>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</source>
      <translation>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</translation>
    </message>
    <message>
      <source>Fertig</source>
      <translation>Fertig</translation>
    </message>
  </context>
  <context>
    <name>CEvtDetailDlg</name>
    <message>
      <source>Eigenschaften des Ereignisses</source>
      <translation>Eigenschaften des Ereignisses</translation>
    </message>
    <message>
      <source>Typ:</source>
      <translation>Typ:</translation>
    </message>
    <message>
      <source>Quelle:</source>
      <translation>Quelle:</translation>
    </message>
    <message>
      <source>Zeitpunkt:</source>
      <translation>Zeitpunkt:</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>Datei:</translation>
    </message>
    <message>
      <source>Meldung:</source>
      <translation>Meldung:</translation>
    </message>
    <message>
      <source>Schließen</source>
      <translation>Schließen</translation>
    </message>
  </context>
  <context>
    <name>CMainFrame</name>
    <message>
      <source>Bereit</source>
      <translation>Bereit</translation>
    </message>
    <message>
      <source>Minimieren</source>
      <translation>Minimieren</translation>
    </message>
    <message>
      <source>Wiederherstellen</source>
      <translation>Wiederherstellen</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistik</translation>
    </message>
    <message>
      <source>Über Zorvalis Lite</source>
      <translation>Über Zorvalis Lite</translation>
    </message>
    <message>
      <source>Über Pelto Zorvalis</source>
      <translation>Über Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Beenden</source>
      <translation>Beenden</translation>
    </message>
  </context>
  <context>
    <name>CPathDialog</name>
    <message>
      <source>Ordner suchen</source>
      <translation>Ordner suchen</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

ist ungültig. Bitte geben Sie ihn neu ein.</source>
      <translation>Der Ordner:

%1

ist ungültig. Bitte geben Sie ihn neu ein.</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

kann nicht angelegt werden. Bitte prüfen Sie die Eingabe.</source>
      <translation>Der Ordner:

%1

kann nicht angelegt werden. Bitte prüfen Sie die Eingabe.</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

existiert nicht. Soll er angelegt werden?</source>
      <translation>Der Ordner:

%1

existiert nicht. Soll er angelegt werden?</translation>
    </message>
  </context>
  <context>
    <name>CStatisticDialog</name>
    <message>
      <source>Statistik</source>
      <translation>Statistik</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
  </context>
  <context>
    <name>ProfileSelectionDialog</name>
    <message>
      <source>Anwendungsprofil auswählen</source>
      <translation>Anwendungsprofil auswählen</translation>
    </message>
    <message>
      <source>Verfügbare Anwendungsprofile</source>
      <translation>Verfügbare Anwendungsprofile</translation>
    </message>
    <message>
      <source>Auswählen</source>
      <translation>Auswählen</translation>
    </message>
    <message>
      <source>Abbruch</source>
      <translation>Abbruch</translation>
    </message>
  </context>
</TS>
