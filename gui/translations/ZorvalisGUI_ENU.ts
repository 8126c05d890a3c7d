<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="de_DE">
  <context>
    <name>CZVBaseView</name>
    <message>
      <source>S&amp;prache</source>
      <translation>&amp;Language</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;starten</source>
      <translation>&amp;Start signing session</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;unterbrechen</source>
      <translation>&amp;Pause signing session</translation>
    </message>
    <message>
      <source>Signaturvorgang &amp;abbrechen</source>
      <translation>S&amp;top signing session</translation>
    </message>
    <message>
      <source>&amp;Beenden</source>
      <translation>E&amp;xit</translation>
    </message>
    <message>
      <source>Ereignisanzeige löschen</source>
      <translation>Clear event list</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistics</translation>
    </message>
    <message>
      <source>&amp;Info über Zorvalis Lite</source>
      <translation>&amp;About Zorvalis Lite</translation>
    </message>
    <message>
      <source>&amp;Info über Pelto Zorvalis</source>
      <translation>&amp;About Pelto Zorvalis</translation>
    </message>
    <message>
      <source>&amp;Symbolleiste</source>
      <translation>&amp;Toolbar</translation>
    </message>
    <message>
      <source>Status&amp;leiste</source>
      <translation>&amp;Status bar</translation>
    </message>
    <message>
      <source>Minimierte Anwendung in Systemtray anzeigen</source>
      <translation>Show the minimised application in the notification area</translation>
    </message>
    <message>
      <source>Startfenster anzeigen</source>
      <translation>Show splash screen</translation>
    </message>
    <message>
      <source>Deutsch</source>
      <translation>German</translation>
    </message>
    <message>
      <source>Englisch</source>
      <translation>English</translation>
    </message>
    <message>
      <source>&amp;Steuerung</source>
      <translation>&amp;Control</translation>
    </message>
    <message>
      <source>&amp;Einstellungen</source>
      <translation>S&amp;ettings</translation>
    </message>
    <message>
      <source>&amp;Ansicht</source>
      <translation>&amp;View</translation>
    </message>
    <message>
      <source>&amp;Hilfe</source>
      <translation>&amp;Help</translation>
    </message>
    <message>
      <source>Symbolleiste</source>
      <translation>Toolbar</translation>
    </message>
    <message>
      <source>Automatischer Start</source>
      <translation>Automatic start</translation>
    </message>
    <message>
      <source>Der Signaturvorgang wird automatisch mit diesem Zertifikat gestartet:
%1</source>
      <translation>The signing session starts automatically with this certificate:
%1</translation>
    </message>
    <message>
      <source>PIN-Eingabe</source>
      <translation>PIN entry</translation>
    </message>
    <message>
      <source>Bitte geben Sie Ihre PIN ein:</source>
      <translation>Please enter your PIN:</translation>
    </message>
    <message>
      <source>Dokumentprüfung</source>
      <translation>Document review</translation>
    </message>
    <message>
      <source>Soll dieses Dokument signiert werden?
%1
(Dokument %2 von %3)</source>
      <translation>Shall this document be signed?
%1
(document %2 of %3)</translation>
    </message>
  </context>
  <context>
    <name>CZorvalisLiteView</name>
    <message>
      <source>&amp;Allgemein</source>
      <translation>&amp;General</translation>
    </message>
    <message>
      <source>&amp;Smartcard-Unterstützung</source>
      <translation>S&amp;mart card support</translation>
    </message>
  </context>
  <context>
    <name>CZorvalisView</name>
    <message>
      <source>&amp;Allgemein</source>
      <translation>&amp;General</translation>
    </message>
    <message>
      <source>&amp;Signatur</source>
      <translation>&amp;Signature</translation>
    </message>
    <message>
      <source>Module</source>
      <translation>Modules</translation>
    </message>
    <message>
      <source>&amp;Verzeichnisüberwachung</source>
      <translation>&amp;Folder monitoring</translation>
    </message>
    <message>
      <source>&amp;Kofax Textplus Konnektor</source>
      <translation>&amp;Kofax Textplus connector</translation>
    </message>
    <message>
      <source>Capture XML Konnektor</source>
      <translation>Capture XML connector</translation>
    </message>
    <message>
      <source>&amp;Webservice Konnektor</source>
      <translation>&amp;Web service connector</translation>
    </message>
    <message>
      <source>SMTP Konnektor</source>
      <translation>SMTP connector</translation>
    </message>
    <message>
      <source>Zorvalis &amp;Pro Knoten</source>
      <translation>Zorvalis &amp;Pro node</translation>
    </message>
    <message>
      <source>Netzwerk Konnektor</source>
      <translation>Network connector</translation>
    </message>
    <message>
      <source>Kodak Capture Pro Konnektor</source>
      <translation>Kodak Capture Pro connector</translation>
    </message>
    <message>
      <source>&amp;Smartcard-Unterstützung</source>
      <translation>S&amp;mart card support</translation>
    </message>
  </context>
  <context>
    <name>InterimDialogs</name>
    <message>
      <source>Nur Zeitstempel</source>
      <translation>Timestamp only</translation>
    </message>
    <message>
      <source>Zertifikatsauswahl</source>
      <translation>Certificate selection</translation>
    </message>
    <message>
      <source>Es ist kein Zertifikat verfügbar.</source>
      <translation>No certificate is available.</translation>
    </message>
    <message>
      <source>Zertifikat:</source>
      <translation>Certificate:</translation>
    </message>
    <message>
      <source>Profilauswahl</source>
      <translation>Profile selection</translation>
    </message>
    <message>
      <source>Profil:</source>
      <translation>Profile:</translation>
    </message>
    <message>
      <source>Info über Zorvalis Lite</source>
      <translation>About Zorvalis Lite</translation>
    </message>
    <message>
      <source>Info über Pelto Zorvalis</source>
      <translation>About Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistics</translation>
    </message>
    <message>
      <source>Verarbeitet: %1
Erfolgreich: %2
Fehlerhaft: %3</source>
      <translation>Processed: %1
Successful: %2
Failed: %3</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Diese Einstellungen sind noch nicht verfügbar.</source>
      <translation>These settings are not available yet.</translation>
    </message>
  </context>
  <context>
    <name>CAboutDlg</name>
    <message>
      <source>Info über Pelto Zorvalis</source>
      <translation>About Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Produktname:</source>
      <translation>Product name:</translation>
    </message>
    <message>
      <source>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</source>
      <translation>Unattended signing station for qualified electronic signatures.</translation>
    </message>
    <message>
      <source>Versionsinformationen</source>
      <translation>Version information</translation>
    </message>
    <message>
      <source>Links</source>
      <translation>Links</translation>
    </message>
    <message>
      <source>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</source>
      <translation>This product includes software developed by the OpenSSL Project for use in the OpenSSL Toolkit.</translation>
    </message>
    <message>
      <source>kryptographische Checksumme (SHA-256)</source>
      <translation>Cryptographic checksum (SHA-256)</translation>
    </message>
    <message>
      <source>Fertig</source>
      <translation>Done</translation>
    </message>
  </context>
  <context>
    <name>CLiteAboutDlg</name>
    <message>
      <source>Über </source>
      <translation>About </translation>
    </message>
    <message>
      <source>Unbeaufsichtigte Signaturstation für qualifizierte elektronische Signaturen.</source>
      <translation>Unattended signing station for qualified electronic signatures.</translation>
    </message>
    <message>
      <source>Dieses Produkt enthält Software, die vom OpenSSL Project für die Verwendung im OpenSSL Toolkit entwickelt wurde.</source>
      <translation>This product includes software developed by the OpenSSL Project for use in the OpenSSL Toolkit.</translation>
    </message>
    <message>
      <source>Fertig</source>
      <translation>Done</translation>
    </message>
  </context>
  <context>
    <name>CEvtDetailDlg</name>
    <message>
      <source>Eigenschaften des Ereignisses</source>
      <translation>Event properties</translation>
    </message>
    <message>
      <source>Typ:</source>
      <translation>Type:</translation>
    </message>
    <message>
      <source>Quelle:</source>
      <translation>Source:</translation>
    </message>
    <message>
      <source>Zeitpunkt:</source>
      <translation>Time:</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>File:</translation>
    </message>
    <message>
      <source>Meldung:</source>
      <translation>Message:</translation>
    </message>
    <message>
      <source>Schließen</source>
      <translation>Close</translation>
    </message>
  </context>
  <context>
    <name>CMainFrame</name>
    <message>
      <source>Bereit</source>
      <translation>Ready</translation>
    </message>
    <message>
      <source>Minimieren</source>
      <translation>Minimize</translation>
    </message>
    <message>
      <source>Wiederherstellen</source>
      <translation>Restore</translation>
    </message>
    <message>
      <source>Statistik</source>
      <translation>Statistics</translation>
    </message>
    <message>
      <source>Über Zorvalis Lite</source>
      <translation>About Zorvalis Lite</translation>
    </message>
    <message>
      <source>Über Pelto Zorvalis</source>
      <translation>About Pelto Zorvalis</translation>
    </message>
    <message>
      <source>Beenden</source>
      <translation>Exit</translation>
    </message>
  </context>
  <context>
    <name>CPathDialog</name>
    <message>
      <source>Ordner suchen</source>
      <translation>Browse for folder</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

ist ungültig. Bitte geben Sie ihn neu ein.</source>
      <translation>The folder:

%1

is invalid. Please reenter.</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

kann nicht angelegt werden. Bitte prüfen Sie die Eingabe.</source>
      <translation>The folder:

%1

can not be created. Please double check.</translation>
    </message>
    <message>
      <source>Der Ordner:

%1

existiert nicht. Soll er angelegt werden?</source>
      <translation>The folder:

%1

does not exist. Do you want the folder to be created?</translation>
    </message>
  </context>
  <context>
    <name>CStatisticDialog</name>
    <message>
      <source>Statistik</source>
      <translation>Statistics</translation>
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
      <translation>Select application profile</translation>
    </message>
    <message>
      <source>Verfügbare Anwendungsprofile</source>
      <translation>Available application profiles</translation>
    </message>
    <message>
      <source>Auswählen</source>
      <translation>Select</translation>
    </message>
    <message>
      <source>Abbruch</source>
      <translation>Cancel</translation>
    </message>
  </context>
</TS>
