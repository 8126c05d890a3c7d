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
  <context>
    <name>CAutostartHintDialog</name>
    <message>
      <source>Automatischer Start des Signaturvorgangs</source>
      <translation>Automatischer Start des Signaturvorgangs</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob das verwendete Zertifikat mit dem konfigurierten Autostart-Zertifikat übereinstimmt. Unterbrechen Sie den Signaturvorgang, wenn Sie Zweifel an der Übereinstimmung haben.</source>
      <translation>Bitte überprüfen Sie, ob das verwendete Zertifikat mit dem konfigurierten Autostart-Zertifikat übereinstimmt. Unterbrechen Sie den Signaturvorgang, wenn Sie Zweifel an der Übereinstimmung haben.</translation>
    </message>
    <message>
      <source>Angaben zum Zertifikat</source>
      <translation>Angaben zum Zertifikat</translation>
    </message>
    <message>
      <source>Inhaber:</source>
      <translation>Inhaber:</translation>
    </message>
    <message>
      <source>Herausgeber:</source>
      <translation>Herausgeber:</translation>
    </message>
    <message>
      <source>Seriennummer:</source>
      <translation>Seriennummer:</translation>
    </message>
    <message>
      <source>Fingerprint:</source>
      <translation>Fingerprint:</translation>
    </message>
    <message>
      <source>gültig von:</source>
      <translation>gültig von:</translation>
    </message>
    <message>
      <source>gültig bis:</source>
      <translation>gültig bis:</translation>
    </message>
    <message>
      <source>Stimmt das angezeigte Zertifikat mit dem konfigurierten Autostart-Zertifikat
überein? Wollen Sie den Signaturvorgang starten?</source>
      <translation>Stimmt das angezeigte Zertifikat mit dem konfigurierten Autostart-Zertifikat
überein? Wollen Sie den Signaturvorgang starten?</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Ja</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>Nein</translation>
    </message>
  </context>
  <context>
    <name>CCertSelectNewDlg</name>
    <message>
      <source>Zertifikatsauswahl</source>
      <translation>Zertifikatsauswahl</translation>
    </message>
    <message>
      <source>Identifizierung</source>
      <translation>Identifizierung</translation>
    </message>
    <message>
      <source>Bitte wählen Sie ein zur Massensignatur zugelassenes Zertifikat aus.</source>
      <translation>Bitte wählen Sie ein zur Massensignatur zugelassenes Zertifikat aus.</translation>
    </message>
    <message>
      <source>&amp;Auswahl</source>
      <translation>&amp;Auswahl</translation>
    </message>
    <message>
      <source>A&amp;bbrechen</source>
      <translation>A&amp;bbrechen</translation>
    </message>
    <message>
      <source>&amp;Zertifikat anzeigen</source>
      <translation>&amp;Zertifikat anzeigen</translation>
    </message>
    <message>
      <source>Zeits&amp;tempel</source>
      <translation>Zeits&amp;tempel</translation>
    </message>
  </context>
  <context>
    <name>CReviewDocDlg</name>
    <message>
      <source>Überprüfen des Dokumentes</source>
      <translation>Überprüfen des Dokumentes</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</source>
      <translation>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</translation>
    </message>
    <message>
      <source>Wenn Sie Zweifel an der Authentizität des Dokumentes haben, wird der Signaturvorgang beendet und dieses Dokument nicht signiert.</source>
      <translation>Wenn Sie Zweifel an der Authentizität des Dokumentes haben, wird der Signaturvorgang beendet und dieses Dokument nicht signiert.</translation>
    </message>
    <message>
      <source>Angaben zum Dokument</source>
      <translation>Angaben zum Dokument</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>Datei:</translation>
    </message>
    <message>
      <source>Stapelkennung:</source>
      <translation>Stapelkennung:</translation>
    </message>
    <message>
      <source>Operator:</source>
      <translation>Operator:</translation>
    </message>
    <message>
      <source>Dokument:</source>
      <translation>Dokument:</translation>
    </message>
    <message>
      <source>Hashwert:</source>
      <translation>Hashwert:</translation>
    </message>
    <message>
      <source>zuletzt geändert:</source>
      <translation>zuletzt geändert:</translation>
    </message>
    <message>
      <source>Größe:</source>
      <translation>Größe:</translation>
    </message>
    <message>
      <source>Stimmt das angegebene Dokument mit dem Original überein?</source>
      <translation>Stimmt das angegebene Dokument mit dem Original überein?</translation>
    </message>
    <message>
      <source>Dokument anzeigen</source>
      <translation>Dokument anzeigen</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Ja</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>Nein</translation>
    </message>
  </context>
  <context>
    <name>CSSLPinEnterDlg</name>
    <message>
      <source>Aufforderung zur PIN-Eingabe</source>
      <translation>Aufforderung zur PIN-Eingabe</translation>
    </message>
    <message>
      <source>Beginn der PIN-Eingabe</source>
      <translation>Beginn der PIN-Eingabe</translation>
    </message>
  </context>
  <context>
    <name>CSSLReaderCertDlg</name>
    <message>
      <source>Smartcard-Zertifikate </source>
      <translation>Smartcard-Zertifikate </translation>
    </message>
    <message>
      <source>Kartenlesegerät:</source>
      <translation>Kartenlesegerät:</translation>
    </message>
    <message>
      <source>Zertifikate</source>
      <translation>Zertifikate</translation>
    </message>
    <message>
      <source>PIN ändern</source>
      <translation>PIN ändern</translation>
    </message>
    <message>
      <source>Aktualisieren</source>
      <translation>Aktualisieren</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
  </context>
  <context>
    <name>CSigSessionConstrainSelectDlg</name>
    <message>
      <source>Laufzeit der Signatursitzung</source>
      <translation>Laufzeit der Signatursitzung</translation>
    </message>
    <message>
      <source>Laufzeitbegrenzung</source>
      <translation>Laufzeitbegrenzung</translation>
    </message>
    <message>
      <source>Bitte wählen Sie aus, wie lange bzw. wie oft die sichere Signatursitzung zur Erstellung von Signaturen verwendet werden kann.</source>
      <translation>Bitte wählen Sie aus, wie lange bzw. wie oft die sichere Signatursitzung zur Erstellung von Signaturen verwendet werden kann.</translation>
    </message>
    <message>
      <source>Die Signatursitzung wird nach Erreichen einer maximalen Signaturanzahl beendet.</source>
      <translation>Die Signatursitzung wird nach Erreichen einer maximalen Signaturanzahl beendet.</translation>
    </message>
    <message>
      <source>Die Signatursitzung wird nach dem Erreichen des Abbruchdatums beendet.</source>
      <translation>Die Signatursitzung wird nach dem Erreichen des Abbruchdatums beendet.</translation>
    </message>
    <message>
      <source>Die Laufzeit der Signatursitzung wird nicht begrenzt.</source>
      <translation>Die Laufzeit der Signatursitzung wird nicht begrenzt.</translation>
    </message>
    <message>
      <source>Anzahl Signaturen: </source>
      <translation>Anzahl Signaturen: </translation>
    </message>
    <message>
      <source>Sitzung gültig bis:</source>
      <translation>Sitzung gültig bis:</translation>
    </message>
    <message>
      <source>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</source>
      <translation>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
  </context>
  <context>
    <name>CViewPDFDlg</name>
    <message>
      <source>Prüfen des Dokumentes</source>
      <translation>Prüfen des Dokumentes</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</source>
      <translation>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</translation>
    </message>
    <message>
      <source>Angaben zum Dokument</source>
      <translation>Angaben zum Dokument</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>Datei:</translation>
    </message>
    <message>
      <source>Stapelkennung:</source>
      <translation>Stapelkennung:</translation>
    </message>
    <message>
      <source>Dokument:</source>
      <translation>Dokument:</translation>
    </message>
    <message>
      <source>Hashwert (SHA-1):</source>
      <translation>Hashwert (SHA-1):</translation>
    </message>
    <message>
      <source>zuletzt geändert:</source>
      <translation>zuletzt geändert:</translation>
    </message>
    <message>
      <source>Größe:</source>
      <translation>Größe:</translation>
    </message>
    <message>
      <source>Stimmt das angegebene Dokument mit dem Original überein?</source>
      <translation>Stimmt das angegebene Dokument mit dem Original überein?</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Ja</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>Nein</translation>
    </message>
  </context>
  <context>
    <name>CWaitMsg</name>
    <message>
      <source>Bitte warten Sie - Auslesen der Smartcard</source>
      <translation>Bitte warten Sie - Auslesen der Smartcard</translation>
    </message>
  </context>
  <context>
    <name>PinEnterDlg</name>
    <message>
      <source>Aufforderung zur PIN-Eingabe</source>
      <translation>Aufforderung zur PIN-Eingabe</translation>
    </message>
    <message>
      <source>PIN-Eingabe über Tastatur</source>
      <translation>PIN-Eingabe über Tastatur</translation>
    </message>
    <message>
      <source>Bitte geben Sie die PIN des Zertifikates über die Tastatur ihres Computers ein.</source>
      <translation>Bitte geben Sie die PIN des Zertifikates über die Tastatur ihres Computers ein.</translation>
    </message>
    <message>
      <source>PIN:</source>
      <translation>PIN:</translation>
    </message>
  </context>
  <context>
    <name>CSettingsSheet</name>
    <message>
      <source>Allgemein</source>
      <translation>Allgemein</translation>
    </message>
    <message>
      <source>Autostart</source>
      <translation>Autostart</translation>
    </message>
    <message>
      <source>Signatursitzung</source>
      <translation>Signatursitzung</translation>
    </message>
    <message>
      <source>Protokollierung</source>
      <translation>Protokollierung</translation>
    </message>
    <message>
      <source>Remote-Connector</source>
      <translation>Remote-Connector</translation>
    </message>
    <message>
      <source>Signaturerstellung</source>
      <translation>Signaturerstellung</translation>
    </message>
    <message>
      <source>PDF-Signatur</source>
      <translation>PDF-Signatur</translation>
    </message>
    <message>
      <source>Darstellung</source>
      <translation>Darstellung</translation>
    </message>
    <message>
      <source>Smartcard-Steuerung</source>
      <translation>Smartcard-Steuerung</translation>
    </message>
    <message>
      <source>Steuerung</source>
      <translation>Steuerung</translation>
    </message>
    <message>
      <source>Metadaten</source>
      <translation>Metadaten</translation>
    </message>
    <message>
      <source>Indexverzeichnisse</source>
      <translation>Indexverzeichnisse</translation>
    </message>
    <message>
      <source>Dokumentenverzeichnisse</source>
      <translation>Dokumentenverzeichnisse</translation>
    </message>
    <message>
      <source>Verbindung</source>
      <translation>Verbindung</translation>
    </message>
    <message>
      <source>ZorvalisPro-Standort</source>
      <translation>ZorvalisPro-Standort</translation>
    </message>
    <message>
      <source>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</source>
      <translation>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
    <message>
      <source>Bitte geben Sie nicht mehr als %1 Zeichen ein.</source>
      <translation>Bitte geben Sie nicht mehr als %1 Zeichen ein.</translation>
    </message>
  </context>
  <context>
    <name>CPlaceholderPage</name>
  </context>
  <context>
    <name>CAppModeConfigPage</name>
    <message>
      <source>Betriebsmodus</source>
      <translation>Betriebsmodus</translation>
    </message>
    <message>
      <source>Bitte wählen Sie eine Schnittstelle für die Übernahme zu signierender  Dokumente aus:</source>
      <translation>Bitte wählen Sie eine Schnittstelle für die Übernahme zu signierender  Dokumente aus:</translation>
    </message>
    <message>
      <source>Verzeichnisüberwachung</source>
      <translation>Verzeichnisüberwachung</translation>
    </message>
    <message>
      <source>Kofax Textplus Konnector</source>
      <translation>Kofax Textplus Konnector</translation>
    </message>
    <message>
      <source>Webservice Konnektor</source>
      <translation>Webservice Konnektor</translation>
    </message>
    <message>
      <source>SMTP Konnektor</source>
      <translation>SMTP Konnektor</translation>
    </message>
    <message>
      <source>ZorvalisPro Knoten</source>
      <translation>ZorvalisPro Knoten</translation>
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
      <source>Capture XML Konnektor</source>
      <translation>Capture XML Konnektor</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Schnittstellenbeschreibung:</source>
      <translation>Schnittstellenbeschreibung:</translation>
    </message>
    <message>
      <source>Nur qualifizierte Zertifikate zur Auswahl anbieten.</source>
      <translation>Nur qualifizierte Zertifikate zur Auswahl anbieten.</translation>
    </message>
    <message>
      <source>Zeitstempelfunktion erlauben.</source>
      <translation>Zeitstempelfunktion erlauben.</translation>
    </message>
    <message>
      <source>Zertifikat automatisch auswählen, wenn nur eins zur Auswahl steht.</source>
      <translation>Zertifikat automatisch auswählen, wenn nur eins zur Auswahl steht.</translation>
    </message>
  </context>
  <context>
    <name>CAutostartPage</name>
    <message>
      <source>Autostart Funktion</source>
      <translation>Autostart Funktion</translation>
    </message>
    <message>
      <source>Automatischen Start des Signaturvorganges aktivieren.</source>
      <translation>Automatischen Start des Signaturvorganges aktivieren.</translation>
    </message>
    <message>
      <source>Hinweisfenster Zertifikatsdetails einblenden.</source>
      <translation>Hinweisfenster Zertifikatsdetails einblenden.</translation>
    </message>
    <message>
      <source>Benutzerzertifikate</source>
      <translation>Benutzerzertifikate</translation>
    </message>
    <message>
      <source>Wählen Sie in der Liste das Zertifikat aus, welches der Zorvalis zum automatischen Start des Signiervorganges nach dem Programmstart verwenden soll (PIN-Eingabe erforderlich).</source>
      <translation>Wählen Sie in der Liste das Zertifikat aus, welches der Zorvalis zum automatischen Start des Signiervorganges nach dem Programmstart verwenden soll (PIN-Eingabe erforderlich).</translation>
    </message>
    <message>
      <source>Anzeigen</source>
      <translation>Anzeigen</translation>
    </message>
  </context>
  <context>
    <name>CSessionConstraintPage</name>
    <message>
      <source>Gültigkeitsdauer der Signatursitzung</source>
      <translation>Gültigkeitsdauer der Signatursitzung</translation>
    </message>
    <message>
      <source>Konfigurieren Sie auf diesem Dialog, wie lange bzw. wie oft nach erfolgreicher PIN-Eingabe signiert werden kann.</source>
      <translation>Konfigurieren Sie auf diesem Dialog, wie lange bzw. wie oft nach erfolgreicher PIN-Eingabe signiert werden kann.</translation>
    </message>
    <message>
      <source>Keine Begrenzung der Gültigkeit der Signatursitzung.</source>
      <translation>Keine Begrenzung der Gültigkeit der Signatursitzung.</translation>
    </message>
    <message>
      <source>Anzahl Dokumente: Die Signatursitzung wird beendet, wenn eine vorgegebene Anzahl von Dokumenten erfolgreich signiert wurde.</source>
      <translation>Anzahl Dokumente: Die Signatursitzung wird beendet, wenn eine vorgegebene Anzahl von Dokumenten erfolgreich signiert wurde.</translation>
    </message>
    <message>
      <source>Zeitdauer: Die Signatursitzung wird vom Zorvalis für eine vorgegebene Zeitspanne geöffnet.</source>
      <translation>Zeitdauer: Die Signatursitzung wird vom Zorvalis für eine vorgegebene Zeitspanne geöffnet.</translation>
    </message>
    <message>
      <source>Abfrage der Gültigkeit bei der PIN-Eingabe.</source>
      <translation>Abfrage der Gültigkeit bei der PIN-Eingabe.</translation>
    </message>
    <message>
      <source>Limit:</source>
      <translation>Limit:</translation>
    </message>
    <message>
      <source>Dokumente</source>
      <translation>Dokumente</translation>
    </message>
    <message>
      <source>Dauer:</source>
      <translation>Dauer:</translation>
    </message>
    <message>
      <source>Tage</source>
      <translation>Tage</translation>
    </message>
    <message>
      <source>h</source>
      <translation>h</translation>
    </message>
    <message>
      <source>min</source>
      <translation>min</translation>
    </message>
  </context>
  <context>
    <name>CCodeChoice</name>
    <message>
      <source>(gespeicherter Wert %1)</source>
      <translation>(gespeicherter Wert %1)</translation>
    </message>
  </context>
  <context>
    <name>CPDFSignatureAttributePage</name>
    <message>
      <source>Ich bin Verfasser des Dokuments</source>
      <translation>Ich bin Verfasser des Dokuments</translation>
    </message>
    <message>
      <source>Ich bestätige die Richtigkeit und die Integrität des Dokumentes</source>
      <translation>Ich bestätige die Richtigkeit und die Integrität des Dokumentes</translation>
    </message>
    <message>
      <source>Ich habe dieses Dokument überarbeitet.</source>
      <translation>Ich habe dieses Dokument überarbeitet.</translation>
    </message>
    <message>
      <source>Ich habe Teile des Dokuments überarbeitet.</source>
      <translation>Ich habe Teile des Dokuments überarbeitet.</translation>
    </message>
    <message>
      <source>Ich akzeptiere die im Dokument genannten Bedingungen.</source>
      <translation>Ich akzeptiere die im Dokument genannten Bedingungen.</translation>
    </message>
    <message>
      <source>Bei der Erstellung von PDF-Signaturen können den Dokumenten weitere
Attribute hinzugefügt werden.</source>
      <translation>Bei der Erstellung von PDF-Signaturen können den Dokumenten weitere
Attribute hinzugefügt werden.</translation>
    </message>
    <message>
      <source>Unterschriftsfelder für PDF-Unterschriften</source>
      <translation>Unterschriftsfelder für PDF-Unterschriften</translation>
    </message>
    <message>
      <source>Grund der Dokumentenunterzeichnung</source>
      <translation>Grund der Dokumentenunterzeichnung</translation>
    </message>
    <message>
      <source>Ort der Signaturerstellung</source>
      <translation>Ort der Signaturerstellung</translation>
    </message>
    <message>
      <source>Kontaktinformationen des Unterzeichners</source>
      <translation>Kontaktinformationen des Unterzeichners</translation>
    </message>
    <message>
      <source>Zeitstempelanbieter</source>
      <translation>Zeitstempelanbieter</translation>
    </message>
    <message>
      <source>Geben Sie die Adresse (URL) eines RFC3161-kompatiblen Zeitstempeldienstes an, um PDF-Dokumente mit einem Zeitstempel zu versehen.</source>
      <translation>Geben Sie die Adresse (URL) eines RFC3161-kompatiblen Zeitstempeldienstes an, um PDF-Dokumente mit einem Zeitstempel zu versehen.</translation>
    </message>
  </context>
  <context>
    <name>CPDFSignaturePositionPage</name>
    <message>
      <source>Hinzufügen</source>
      <translation>Hinzufügen</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Bearbeiten</translation>
    </message>
    <message>
      <source>Entfernen</source>
      <translation>Entfernen</translation>
    </message>
    <message>
      <source>Als Standard</source>
      <translation>Als Standard</translation>
    </message>
  </context>
  <context>
    <name>CSigModeCfgPageLite</name>
    <message>
      <source>Eingebettete PDF-Signatur</source>
      <translation>Eingebettete PDF-Signatur</translation>
    </message>
    <message>
      <source>Eingebettete, sichtbare PDF-Signatur</source>
      <translation>Eingebettete, sichtbare PDF-Signatur</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>Eingebettete PDF-Signatur mit Zeitstempel</translation>
    </message>
    <message>
      <source>S/MIME-kompatible, externe Signatur</source>
      <translation>S/MIME-kompatible, externe Signatur</translation>
    </message>
    <message>
      <source>Ignorieren</source>
      <translation>Ignorieren</translation>
    </message>
    <message>
      <source>Integrität jeder erzeugten Signatur verifizieren.</source>
      <translation>Integrität jeder erzeugten Signatur verifizieren.</translation>
    </message>
    <message>
      <source>Wählen Sie aus, wie der Zorvalis Lite die unterstützen Dokumentenformate verarbeiten soll.</source>
      <translation>Wählen Sie aus, wie der Zorvalis Lite die unterstützen Dokumentenformate verarbeiten soll.</translation>
    </message>
    <message>
      <source>PDF-Dokumente:</source>
      <translation>PDF-Dokumente:</translation>
    </message>
    <message>
      <source>sonstige Binärdateien:</source>
      <translation>sonstige Binärdateien:</translation>
    </message>
    <message>
      <source>Sicherheitseinstellungen</source>
      <translation>Sicherheitseinstellungen</translation>
    </message>
    <message>
      <source>Der Zorvalis Lite kann die Integrität der erzeugten Signaturen sofort nach Signaturerstellung verifizieren. Die Auswahl dieser zusätzlichen Sicherheitsfunktion veringert den Durchsatz der Anwendung um ca. 30%.</source>
      <translation>Der Zorvalis Lite kann die Integrität der erzeugten Signaturen sofort nach Signaturerstellung verifizieren. Die Auswahl dieser zusätzlichen Sicherheitsfunktion veringert den Durchsatz der Anwendung um ca. 30%.</translation>
    </message>
    <message>
      <source>Verwendung des Hash-Verfahrens:</source>
      <translation>Verwendung des Hash-Verfahrens:</translation>
    </message>
  </context>
  <context>
    <name>CSigPosEdtDialog</name>
    <message>
      <source>Positionierung der sichtbaren Unterschrift</source>
      <translation>Positionierung der sichtbaren Unterschrift</translation>
    </message>
    <message>
      <source>erste Seite</source>
      <translation>erste Seite</translation>
    </message>
    <message>
      <source>letzte Seite</source>
      <translation>letzte Seite</translation>
    </message>
    <message>
      <source>auf Seite...</source>
      <translation>auf Seite...</translation>
    </message>
    <message>
      <source>Einfügeposition</source>
      <translation>Einfügeposition</translation>
    </message>
    <message>
      <source>Bezeichnung:</source>
      <translation>Bezeichnung:</translation>
    </message>
    <message>
      <source>Position bezogen auf:</source>
      <translation>Position bezogen auf:</translation>
    </message>
    <message>
      <source>Seite:</source>
      <translation>Seite:</translation>
    </message>
    <message>
      <source>X-Position:</source>
      <translation>X-Position:</translation>
    </message>
    <message>
      <source>Y-Position:</source>
      <translation>Y-Position:</translation>
    </message>
    <message>
      <source>Definitionsdatei:</source>
      <translation>Definitionsdatei:</translation>
    </message>
    <message>
      <source>Pixel</source>
      <translation>Pixel</translation>
    </message>
  </context>
  <context>
    <name>CSignatureModeConfigPage</name>
    <message>
      <source>externe PKCS#7-Signatur</source>
      <translation>externe PKCS#7-Signatur</translation>
    </message>
    <message>
      <source>eingebettete PKCS#7-Signatur</source>
      <translation>eingebettete PKCS#7-Signatur</translation>
    </message>
    <message>
      <source>RFC3161 Zeitstempel</source>
      <translation>RFC3161 Zeitstempel</translation>
    </message>
    <message>
      <source>Ignorieren</source>
      <translation>Ignorieren</translation>
    </message>
    <message>
      <source>Verschieben</source>
      <translation>Verschieben</translation>
    </message>
    <message>
      <source>Kopieren</source>
      <translation>Kopieren</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur</source>
      <translation>Eingebettete PDF-Signatur</translation>
    </message>
    <message>
      <source>Eingebettete, sichtbare PDF-Signatur</source>
      <translation>Eingebettete, sichtbare PDF-Signatur</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>Eingebettete PDF-Signatur mit Zeitstempel</translation>
    </message>
    <message>
      <source>sichtbare Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>sichtbare Eingebettete PDF-Signatur mit Zeitstempel</translation>
    </message>
    <message>
      <source>S/MIME-kompatible, externe PKCS#7-Signatur</source>
      <translation>S/MIME-kompatible, externe PKCS#7-Signatur</translation>
    </message>
    <message>
      <source>Umwandlung in signiertes PDF-Dokument</source>
      <translation>Umwandlung in signiertes PDF-Dokument</translation>
    </message>
    <message>
      <source>eingebettete TIFF-Signatur</source>
      <translation>eingebettete TIFF-Signatur</translation>
    </message>
    <message>
      <source>eingebettete TIFF-Signatur mit Zeitstempel</source>
      <translation>eingebettete TIFF-Signatur mit Zeitstempel</translation>
    </message>
    <message>
      <source>Integritätsprüfung nach Signaturerstellung</source>
      <translation>Integritätsprüfung nach Signaturerstellung</translation>
    </message>
    <message>
      <source>Art der Signaturerstellung</source>
      <translation>Art der Signaturerstellung</translation>
    </message>
    <message>
      <source>Wählen Sie aus, wie Zorvalis die verschiedenen Formate signieren soll.</source>
      <translation>Wählen Sie aus, wie Zorvalis die verschiedenen Formate signieren soll.</translation>
    </message>
    <message>
      <source>PDF-Dokumente:</source>
      <translation>PDF-Dokumente:</translation>
    </message>
    <message>
      <source>Image-Dateien (TIFF/JPEG)</source>
      <translation>Image-Dateien (TIFF/JPEG)</translation>
    </message>
    <message>
      <source>XML-Dokumente:</source>
      <translation>XML-Dokumente:</translation>
    </message>
    <message>
      <source>sonstige Binärdateien:</source>
      <translation>sonstige Binärdateien:</translation>
    </message>
    <message>
      <source>Sicherheitseinstellungen</source>
      <translation>Sicherheitseinstellungen</translation>
    </message>
    <message>
      <source>Verwendung des Hash-Verfahrens:</source>
      <translation>Verwendung des Hash-Verfahrens:</translation>
    </message>
  </context>
  <context>
    <name>CDocTypeEditDialog</name>
    <message>
      <source>Dokumententyp</source>
      <translation>Dokumententyp</translation>
    </message>
    <message>
      <source>Dokumente ohne Nachfrage öffnen</source>
      <translation>Dokumente ohne Nachfrage öffnen</translation>
    </message>
    <message>
      <source>Öffnen des Dokumentes verhindern</source>
      <translation>Öffnen des Dokumentes verhindern</translation>
    </message>
    <message>
      <source>z.B. pdf oder exe</source>
      <translation>z.B. pdf oder exe</translation>
    </message>
    <message>
      <source>Bezeichnung:</source>
      <translation>Bezeichnung:</translation>
    </message>
    <message>
      <source>Dateierweiterung:</source>
      <translation>Dateierweiterung:</translation>
    </message>
    <message>
      <source>Modus:</source>
      <translation>Modus:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
  </context>
  <context>
    <name>CDocTypesDialog</name>
    <message>
      <source>Dokumententypen</source>
      <translation>Dokumententypen</translation>
    </message>
    <message>
      <source>Hinzufügen</source>
      <translation>Hinzufügen</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Bearbeiten</translation>
    </message>
    <message>
      <source>Löschen</source>
      <translation>Löschen</translation>
    </message>
    <message>
      <source>Schließen</source>
      <translation>Schließen</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreDirectoryPage</name>
    <message>
      <source>Eingangsverzeichnis für Dokumente</source>
      <translation>Eingangsverzeichnis für Dokumente</translation>
    </message>
    <message>
      <source>Ausgabeverzeichnis für erfolgreich signierte Dokumente</source>
      <translation>Ausgabeverzeichnis für erfolgreich signierte Dokumente</translation>
    </message>
    <message>
      <source>Ausgabeverzeichnis für fehlerhaft signierte Dokumente</source>
      <translation>Ausgabeverzeichnis für fehlerhaft signierte Dokumente</translation>
    </message>
    <message>
      <source>Verzeichnis für Sicherungskopien der Eingangsdokumente</source>
      <translation>Verzeichnis für Sicherungskopien der Eingangsdokumente</translation>
    </message>
    <message>
      <source>Sicherungskopien erzeugen</source>
      <translation>Sicherungskopien erzeugen</translation>
    </message>
    <message>
      <source>Unterverzeichnisse durchsuchen</source>
      <translation>Unterverzeichnisse durchsuchen</translation>
    </message>
    <message>
      <source>Verzeichnisse</source>
      <translation>Verzeichnisse</translation>
    </message>
    <message>
      <source>Erweiterte Optionen</source>
      <translation>Erweiterte Optionen</translation>
    </message>
    <message>
      <source>Dateierweiterung bei PKCS#7-Signaturen</source>
      <translation>Dateierweiterung bei PKCS#7-Signaturen</translation>
    </message>
    <message>
      <source>externe Signaturen:</source>
      <translation>externe Signaturen:</translation>
    </message>
    <message>
      <source>eingebettete Signaturen:</source>
      <translation>eingebettete Signaturen:</translation>
    </message>
    <message>
      <source>externe Zeitstempel:</source>
      <translation>externe Zeitstempel:</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreSettingsPage</name>
    <message>
      <source>Stichprobenprüfung aktivieren</source>
      <translation>Stichprobenprüfung aktivieren</translation>
    </message>
    <message>
      <source>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</source>
      <translation>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</translation>
    </message>
    <message>
      <source>Dokumententypen konfigurieren</source>
      <translation>Dokumententypen konfigurieren</translation>
    </message>
    <message>
      <source>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für einen Test ausgewählt.</source>
      <translation>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für einen Test ausgewählt.</translation>
    </message>
    <message>
      <source>Auswahlwahrscheinlichkeit</source>
      <translation>Auswahlwahrscheinlichkeit</translation>
    </message>
    <message>
      <source>Überprüfung zu signierender Dokumente</source>
      <translation>Überprüfung zu signierender Dokumente</translation>
    </message>
    <message>
      <source>Diese Option erlaubt die zufällige Auswahl und Überprüfung zu signierender Dokumente. Der Signaturvorgang kann erst nach Bestätigung durch den Operator fortgesetzt werden.</source>
      <translation>Diese Option erlaubt die zufällige Auswahl und Überprüfung zu signierender Dokumente. Der Signaturvorgang kann erst nach Bestätigung durch den Operator fortgesetzt werden.</translation>
    </message>
    <message>
      <source>Vorgaben für den Suchprozeß</source>
      <translation>Vorgaben für den Suchprozeß</translation>
    </message>
    <message>
      <source>Anzahl Dokumente je Suchlauf</source>
      <translation>Anzahl Dokumente je Suchlauf</translation>
    </message>
    <message>
      <source>max.</source>
      <translation>max.</translation>
    </message>
    <message>
      <source>Dokumente</source>
      <translation>Dokumente</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreMetaPage</name>
    <message>
      <source>Auswertung von Meta-Dateien aktivieren</source>
      <translation>Auswertung von Meta-Dateien aktivieren</translation>
    </message>
    <message>
      <source>automatischen E-Mail-Versand über ZV-Mailer aktivieren</source>
      <translation>automatischen E-Mail-Versand über ZV-Mailer aktivieren</translation>
    </message>
    <message>
      <source>CSV-Format</source>
      <translation>CSV-Format</translation>
    </message>
    <message>
      <source>XML-Format</source>
      <translation>XML-Format</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Dateiendung der Steuerdateien:</source>
      <translation>Dateiendung der Steuerdateien:</translation>
    </message>
    <message>
      <source>Format der Steuerdateien:</source>
      <translation>Format der Steuerdateien:</translation>
    </message>
    <message>
      <source>Ablageverzeichnis Steuerdateien:</source>
      <translation>Ablageverzeichnis Steuerdateien:</translation>
    </message>
    <message>
      <source>Auswertung von Metadaten</source>
      <translation>Auswertung von Metadaten</translation>
    </message>
    <message>
      <source>Diese Option erlaubt Anpassung des Signaturprozesses durch die Verwendung zusätzlicher Steuerungsdateien.</source>
      <translation>Diese Option erlaubt Anpassung des Signaturprozesses durch die Verwendung zusätzlicher Steuerungsdateien.</translation>
    </message>
  </context>
  <context>
    <name>CNetworkConnSettingsPage</name>
    <message>
      <source>Eingangsverzeichnis für Dokumente</source>
      <translation>Eingangsverzeichnis für Dokumente</translation>
    </message>
    <message>
      <source>Verzeichnis für Sicherungskopien der Eingangsdokumente</source>
      <translation>Verzeichnis für Sicherungskopien der Eingangsdokumente</translation>
    </message>
    <message>
      <source>Sicherungskopien der Eingangsdokumente anlegen</source>
      <translation>Sicherungskopien der Eingangsdokumente anlegen</translation>
    </message>
    <message>
      <source>Netzwerk-Connector aktivieren</source>
      <translation>Netzwerk-Connector aktivieren</translation>
    </message>
    <message>
      <source>Verbindung</source>
      <translation>Verbindung</translation>
    </message>
    <message>
      <source>Port:</source>
      <translation>Port:</translation>
    </message>
    <message>
      <source>Verzeichnisse</source>
      <translation>Verzeichnisse</translation>
    </message>
  </context>
  <context>
    <name>CCapturePages</name>
    <message>
      <source>Ablageorte für Kofax Textplus</source>
      <translation>Ablageorte für Kofax Textplus</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis Kofax-Indexdateien</source>
      <translation>Eingangsverzeichnis Kofax-Indexdateien</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Kofax-Modul</source>
      <translation>Prioritätsvorgaben für Kofax-Modul</translation>
    </message>
    <message>
      <source>Ablageorte für Capture XML</source>
      <translation>Ablageorte für Capture XML</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis XML-Indexdateien</source>
      <translation>Eingangsverzeichnis XML-Indexdateien</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Capture-XML-Modul</source>
      <translation>Prioritätsvorgaben für Capture-XML-Modul</translation>
    </message>
    <message>
      <source>Ablageorte für Kodak Capture Pro</source>
      <translation>Ablageorte für Kodak Capture Pro</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Kodak-Modul</source>
      <translation>Prioritätsvorgaben für Kodak-Modul</translation>
    </message>
    <message>
      <source>Verzeichnis für Zwischenspeicherung offener Stapel</source>
      <translation>Verzeichnis für Zwischenspeicherung offener Stapel</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für erfolgreich verarbeitete Indexdateien</source>
      <translation>Ablageverzeichnis für erfolgreich verarbeitete Indexdateien</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für fehlerhaft verarbeitete Indexdateien</source>
      <translation>Ablageverzeichnis für fehlerhaft verarbeitete Indexdateien</translation>
    </message>
    <message>
      <source>Gesamten Stapel aussortieren</source>
      <translation>Gesamten Stapel aussortieren</translation>
    </message>
    <message>
      <source>Nur das betroffene Dokument aussortieren.</source>
      <translation>Nur das betroffene Dokument aussortieren.</translation>
    </message>
    <message>
      <source>Beim Auftreten von Signaturfehlern:</source>
      <translation>Beim Auftreten von Signaturfehlern:</translation>
    </message>
    <message>
      <source>Sicherungskopie der Indexdateien in folgendem Verzeichnis anlegen</source>
      <translation>Sicherungskopie der Indexdateien in folgendem Verzeichnis anlegen</translation>
    </message>
    <message>
      <source>X-Path der Batch-Id</source>
      <translation>X-Path der Batch-Id</translation>
    </message>
    <message>
      <source>X-Path der Dokumenten-Id</source>
      <translation>X-Path der Dokumenten-Id</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis Scan-Dokumente</source>
      <translation>Eingangsverzeichnis Scan-Dokumente</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für erfolgreich signierte Dokumente</source>
      <translation>Ablageverzeichnis für erfolgreich signierte Dokumente</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für fehlerhaft signierte Dokumente</source>
      <translation>Ablageverzeichnis für fehlerhaft signierte Dokumente</translation>
    </message>
    <message>
      <source>Sicherungskopie vor Anbringen der Signatur erzeugen.</source>
      <translation>Sicherungskopie vor Anbringen der Signatur erzeugen.</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für Sicherungskopie</source>
      <translation>Ablageverzeichnis für Sicherungskopie</translation>
    </message>
    <message>
      <source>Stichprobenprüfung der gescannten Dokumente aktivieren</source>
      <translation>Stichprobenprüfung der gescannten Dokumente aktivieren</translation>
    </message>
    <message>
      <source>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für eine Überprüfung durch den Operator ausgewählt.</source>
      <translation>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für eine Überprüfung durch den Operator ausgewählt.</translation>
    </message>
    <message>
      <source>Mindestens</source>
      <translation>Mindestens</translation>
    </message>
    <message>
      <source>% der gescannten Dokumente prüfen.</source>
      <translation>% der gescannten Dokumente prüfen.</translation>
    </message>
    <message>
      <source>Das erste und das letzte Dokument des Stapels überprüfen.</source>
      <translation>Das erste und das letzte Dokument des Stapels überprüfen.</translation>
    </message>
    <message>
      <source>Mindestens ein Dokument jedes Stapels überprüfen.</source>
      <translation>Mindestens ein Dokument jedes Stapels überprüfen.</translation>
    </message>
    <message>
      <source>Überprüfung zu signierender Dokumente</source>
      <translation>Überprüfung zu signierender Dokumente</translation>
    </message>
    <message>
      <source>Das erste Dokument jedes Stapels überprüfen.</source>
      <translation>Das erste Dokument jedes Stapels überprüfen.</translation>
    </message>
    <message>
      <source>Das letzte Dokument jedes Stapels überprüfen.</source>
      <translation>Das letzte Dokument jedes Stapels überprüfen.</translation>
    </message>
    <message>
      <source>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</source>
      <translation>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</translation>
    </message>
    <message>
      <source>Dokumententypen konfigurieren</source>
      <translation>Dokumententypen konfigurieren</translation>
    </message>
    <message>
      <source>Für PDF-Dokumente den internen Betrachter verwenden.</source>
      <translation>Für PDF-Dokumente den internen Betrachter verwenden.</translation>
    </message>
    <message>
      <source>Nach der Batcherstellung, das Vorhandensein zugehöriger Tiffs überprüfen.</source>
      <translation>Nach der Batcherstellung, das Vorhandensein zugehöriger Tiffs überprüfen.</translation>
    </message>
    <message>
      <source>Nach</source>
      <translation>Nach</translation>
    </message>
    <message>
      <source>erfolglosen Tiff Datei Überprüfungen Bearbeitung abbrechen.</source>
      <translation>erfolglosen Tiff Datei Überprüfungen Bearbeitung abbrechen.</translation>
    </message>
    <message>
      <source>Diese Prüfung bietet der Konnektor nicht an.</source>
      <translation>Diese Prüfung bietet der Konnektor nicht an.</translation>
    </message>
    <message>
      <source>Signatursitzung</source>
      <translation>Signatursitzung</translation>
    </message>
    <message>
      <source>Signatursitzung nach verarbeiteter Indexdatei beenden.</source>
      <translation>Signatursitzung nach verarbeiteter Indexdatei beenden.</translation>
    </message>
  </context>
  <context>
    <name>CDataSourceChooser</name>
    <message>
      <source>Datenquelle auswählen</source>
      <translation>Datenquelle auswählen</translation>
    </message>
    <message>
      <source>Bitte wählen Sie die ODBC-Datenquelle aus:</source>
      <translation>Bitte wählen Sie die ODBC-Datenquelle aus:</translation>
    </message>
    <message>
      <source>Datenquelle</source>
      <translation>Datenquelle</translation>
    </message>
    <message>
      <source>Treiber</source>
      <translation>Treiber</translation>
    </message>
    <message>
      <source>Art</source>
      <translation>Art</translation>
    </message>
    <message>
      <source>System</source>
      <translation>System</translation>
    </message>
    <message>
      <source>Benutzer</source>
      <translation>Benutzer</translation>
    </message>
    <message>
      <source>Es sind keine ODBC-Datenquellen eingerichtet.</source>
      <translation>Es sind keine ODBC-Datenquellen eingerichtet.</translation>
    </message>
  </context>
  <context>
    <name>RemoteConnUserDlg</name>
    <message>
      <source>Benutzer konfigurieren</source>
      <translation>Benutzer konfigurieren</translation>
    </message>
    <message>
      <source>Benutzer für Remote-Login</source>
      <translation>Benutzer für Remote-Login</translation>
    </message>
    <message>
      <source>Benutzername:</source>
      <translation>Benutzername:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Passwort:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
    <message>
      <source>Bitte geben Sie einen Benutzernamen ein.</source>
      <translation>Bitte geben Sie einen Benutzernamen ein.</translation>
    </message>
    <message>
      <source>Bitte geben Sie ein Passwort ein.</source>
      <translation>Bitte geben Sie ein Passwort ein.</translation>
    </message>
    <message>
      <source>Ein Benutzer dieses Namens ist bereits eingetragen.</source>
      <translation>Ein Benutzer dieses Namens ist bereits eingetragen.</translation>
    </message>
  </context>
  <context>
    <name>RemoteConnSettingsPage</name>
    <message>
      <source>0.0.0.0: alle IPv4-Adressen; 127.0.0.1: nur dieser Rechner (von außen über einen SSH-Tunnel)</source>
      <translation>0.0.0.0: alle IPv4-Adressen; 127.0.0.1: nur dieser Rechner (von außen über einen SSH-Tunnel)</translation>
    </message>
    <message>
      <source>Lokale Adresse:</source>
      <translation>Lokale Adresse:</translation>
    </message>
    <message>
      <source>Bitte eine IPv4- oder IPv6-Adresse angeben, z. B. 0.0.0.0 (alle) oder 127.0.0.1 (nur dieser Rechner).</source>
      <translation>Bitte eine IPv4- oder IPv6-Adresse angeben, z. B. 0.0.0.0 (alle) oder 127.0.0.1 (nur dieser Rechner).</translation>
    </message>
    <message>
      <source>Kein Passwort gesetzt: Dieses Konto kann sich erst anmelden, wenn ein Passwort gesetzt ist.</source>
      <translation>Kein Passwort gesetzt: Dieses Konto kann sich erst anmelden, wenn ein Passwort gesetzt ist.</translation>
    </message>
    <message>
      <source>Verwaltungsschnittstelle</source>
      <translation>Verwaltungsschnittstelle</translation>
    </message>
    <message>
      <source>Diese Option ermöglicht die Steuerung des Programms über eine Netzwerkschnittstelle.</source>
      <translation>Diese Option ermöglicht die Steuerung des Programms über eine Netzwerkschnittstelle.</translation>
    </message>
    <message>
      <source>Remote-Connector aktivieren auf Port:</source>
      <translation>Remote-Connector aktivieren auf Port:</translation>
    </message>
    <message>
      <source>Hinzufügen</source>
      <translation>Hinzufügen</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Bearbeiten</translation>
    </message>
    <message>
      <source>Entfernen</source>
      <translation>Entfernen</translation>
    </message>
    <message>
      <source>Authorisierte Benutzer:</source>
      <translation>Authorisierte Benutzer:</translation>
    </message>
  </context>
  <context>
    <name>CCfgFileLoggerDlg</name>
    <message>
      <source>Verzeichnis Protokolldatei</source>
      <translation>Verzeichnis Protokolldatei</translation>
    </message>
    <message>
      <source>Bitte wählen Sie das Verzeichnis aus, in dem Zorvalis die Log-Dateien ablegt.</source>
      <translation>Bitte wählen Sie das Verzeichnis aus, in dem Zorvalis die Log-Dateien ablegt.</translation>
    </message>
    <message>
      <source>Verzeichnis:</source>
      <translation>Verzeichnis:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
  </context>
  <context>
    <name>CConfigLogDBDlg</name>
    <message>
      <source>Verbindung</source>
      <translation>Verbindung</translation>
    </message>
    <message>
      <source>Verbindungsdaten zur Protokollierungsdatenbank</source>
      <translation>Verbindungsdaten zur Protokollierungsdatenbank</translation>
    </message>
    <message>
      <source>Um die Datenbankprotokollierung nutzen zu können, müssen Sie eine ODBC-Datenquelle anlegen und die Verbindungsdaten in der Konfiguration hinterlegen.</source>
      <translation>Um die Datenbankprotokollierung nutzen zu können, müssen Sie eine ODBC-Datenquelle anlegen und die Verbindungsdaten in der Konfiguration hinterlegen.</translation>
    </message>
    <message>
      <source>Datenbank:</source>
      <translation>Datenbank:</translation>
    </message>
    <message>
      <source>Kennung:</source>
      <translation>Kennung:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Passwort:</translation>
    </message>
    <message>
      <source>Verbindungstest</source>
      <translation>Verbindungstest</translation>
    </message>
    <message>
      <source>Übernehmen</source>
      <translation>Übernehmen</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
  </context>
  <context>
    <name>CEmailSettingsDlg</name>
    <message>
      <source>Konfiguration E-Mail-Benachrichtigung</source>
      <translation>Konfiguration E-Mail-Benachrichtigung</translation>
    </message>
    <message>
      <source>Bitte geben Sie einen Empfänger der E-Mail-Benachrichtigungen sowie Ihre Zugangsdaten zum SMTP-Server ein.</source>
      <translation>Bitte geben Sie einen Empfänger der E-Mail-Benachrichtigungen sowie Ihre Zugangsdaten zum SMTP-Server ein.</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Empfänger-Adresse:</source>
      <translation>Empfänger-Adresse:</translation>
    </message>
    <message>
      <source>Absender-Adresse:</source>
      <translation>Absender-Adresse:</translation>
    </message>
    <message>
      <source>SMTP-Server</source>
      <translation>SMTP-Server</translation>
    </message>
    <message>
      <source>Kennung (optional):</source>
      <translation>Kennung (optional):</translation>
    </message>
    <message>
      <source>Passwort (optional):</source>
      <translation>Passwort (optional):</translation>
    </message>
    <message>
      <source>Test der Einstellungen</source>
      <translation>Test der Einstellungen</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Abbrechen</translation>
    </message>
  </context>
  <context>
    <name>CLogSettingsPage</name>
    <message>
      <source>Information</source>
      <translation>Information</translation>
    </message>
    <message>
      <source>kritische Information</source>
      <translation>kritische Information</translation>
    </message>
    <message>
      <source>Fehler</source>
      <translation>Fehler</translation>
    </message>
    <message>
      <source>Ausnahmefehler</source>
      <translation>Ausnahmefehler</translation>
    </message>
    <message>
      <source>Interne Ereignisverarbeitung</source>
      <translation>Interne Ereignisverarbeitung</translation>
    </message>
    <message>
      <source>In der Ereignisanzeige des Programms werden sämtliche Ereignisse angezeigt, die folgenden Schwellwert überschreiten:</source>
      <translation>In der Ereignisanzeige des Programms werden sämtliche Ereignisse angezeigt, die folgenden Schwellwert überschreiten:</translation>
    </message>
    <message>
      <source>Der Administrator wird über alle Ereignisse, die folgenden Schwellwert überschreiten, per E-Mail benachrichtigt.</source>
      <translation>Der Administrator wird über alle Ereignisse, die folgenden Schwellwert überschreiten, per E-Mail benachrichtigt.</translation>
    </message>
    <message>
      <source>E-Mail Einstellungen</source>
      <translation>E-Mail Einstellungen</translation>
    </message>
    <message>
      <source>Ereignisprotokollierung</source>
      <translation>Ereignisprotokollierung</translation>
    </message>
    <message>
      <source>Programmereignisse werden durch folgenden Dienst aufgezeichnet:</source>
      <translation>Programmereignisse werden durch folgenden Dienst aufgezeichnet:</translation>
    </message>
    <message>
      <source>Textdatei-Protokollierung</source>
      <translation>Textdatei-Protokollierung</translation>
    </message>
    <message>
      <source>Datenbank-Protokollierung</source>
      <translation>Datenbank-Protokollierung</translation>
    </message>
    <message>
      <source>Konfigurieren</source>
      <translation>Konfigurieren</translation>
    </message>
    <message>
      <source>Protokolldienst:</source>
      <translation>Protokolldienst:</translation>
    </message>
  </context>
  <context>
    <name>CLogSettingsPageLite</name>
    <message>
      <source>Interne Ereignisverarbeitung</source>
      <translation>Interne Ereignisverarbeitung</translation>
    </message>
    <message>
      <source>In der Ereignisanzeige des Zorvalis Lite werden sämtliche Ereignisse protokolliert, die folgenden Schwellwert überschreiten: </source>
      <translation>In der Ereignisanzeige des Zorvalis Lite werden sämtliche Ereignisse protokolliert, die folgenden Schwellwert überschreiten: </translation>
    </message>
    <message>
      <source>In der Protokolldatei werden alle Programmereignisse aufgezeichnet. Im angegebenen Protokollverzeichnis wird täglich eine Protokolldatei erzeugt, in der Sie die Signaturvorgänge des Tages nachvollziehen können.</source>
      <translation>In der Protokolldatei werden alle Programmereignisse aufgezeichnet. Im angegebenen Protokollverzeichnis wird täglich eine Protokolldatei erzeugt, in der Sie die Signaturvorgänge des Tages nachvollziehen können.</translation>
    </message>
    <message>
      <source>Ablageverzeichnis:</source>
      <translation>Ablageverzeichnis:</translation>
    </message>
  </context>
  <context>
    <name>CSSLReaderPage</name>
    <message>
      <source>Logdateien (*.log)</source>
      <translation>Logdateien (*.log)</translation>
    </message>
    <message>
      <source>Smartcard-Modul</source>
      <translation>Smartcard-Modul</translation>
    </message>
    <message>
      <source>Der Pelto Zorvalis enthält eine kryptographisches Servicemodul, mit dem Signaturerstellungseinheiten ohne zusätzliche Software des Herstellers angesprochen werden können.</source>
      <translation>Der Pelto Zorvalis enthält eine kryptographisches Servicemodul, mit dem Signaturerstellungseinheiten ohne zusätzliche Software des Herstellers angesprochen werden können.</translation>
    </message>
    <message>
      <source>Verwendung des Windows-Zertifikatsspeichers (CSP erforderlich)</source>
      <translation>Verwendung des Windows-Zertifikatsspeichers (CSP erforderlich)</translation>
    </message>
    <message>
      <source>Verwendung des Halvorn Smartcard-Moduls</source>
      <translation>Verwendung des Halvorn Smartcard-Moduls</translation>
    </message>
    <message>
      <source>Kartenlesegerät:</source>
      <translation>Kartenlesegerät:</translation>
    </message>
    <message>
      <source>Kartenleser erkennen</source>
      <translation>Kartenleser erkennen</translation>
    </message>
    <message>
      <source>Zertifikate anzeigen</source>
      <translation>Zertifikate anzeigen</translation>
    </message>
    <message>
      <source>Wählen Sie  die Art der Smartcard-Steuerung aus:</source>
      <translation>Wählen Sie  die Art der Smartcard-Steuerung aus:</translation>
    </message>
    <message>
      <source>Logging</source>
      <translation>Logging</translation>
    </message>
    <message>
      <source>Wählen Sie den Detaillevel:</source>
      <translation>Wählen Sie den Detaillevel:</translation>
    </message>
    <message>
      <source>Legen Sie die Logdatei fest:</source>
      <translation>Legen Sie die Logdatei fest:</translation>
    </message>
    <message>
      <source>Fortgeschrittener Modus aktiviert:</source>
      <translation>Fortgeschrittener Modus aktiviert:</translation>
    </message>
    <message>
      <source>Die Liste der Kartenleser konnte nicht in %1 gespeichert werden.</source>
      <translation>Die Liste der Kartenleser konnte nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
      <source>Der Ordner der Logdatei ist nicht vorhanden. Bitte legen Sie die Logdatei in einem vorhandenen Ordner fest.</source>
      <translation>Der Ordner der Logdatei ist nicht vorhanden. Bitte legen Sie die Logdatei in einem vorhandenen Ordner fest.</translation>
    </message>
    <message>
      <source>Die Einstellungen des Smartcard-Moduls konnten nicht in %1 gespeichert werden.</source>
      <translation>Die Einstellungen des Smartcard-Moduls konnten nicht in %1 gespeichert werden.</translation>
    </message>
  </context>
  <context>
    <name>CSpoolSettingsPage</name>
    <message>
      <source>Verbindungstest</source>
      <translation>Verbindungstest</translation>
    </message>
    <message>
      <source>Datasource:</source>
      <translation>Datasource:</translation>
    </message>
    <message>
      <source>Kennung:</source>
      <translation>Kennung:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Passwort:</translation>
    </message>
    <message>
      <source>Aktualisieren</source>
      <translation>Aktualisieren</translation>
    </message>
  </context>
  <context>
    <name>CZvproSettingsPage</name>
    <message>
      <source>Knoten-ID für ZorvalisPro-Vorgangssteuerung</source>
      <translation>Knoten-ID für ZorvalisPro-Vorgangssteuerung</translation>
    </message>
    <message>
      <source>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einem ZorvalisPro Standort konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</source>
      <translation>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einem ZorvalisPro Standort konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</translation>
    </message>
    <message>
      <source>Standort:</source>
      <translation>Standort:</translation>
    </message>
    <message>
      <source>Knoten-ID:</source>
      <translation>Knoten-ID:</translation>
    </message>
  </context>
  <context>
    <name>CSOAPSettingsPage</name>
    <message>
      <source>Verbindungseinstellung für Web Service-Vorgangssteuerung</source>
      <translation>Verbindungseinstellung für Web Service-Vorgangssteuerung</translation>
    </message>
    <message>
      <source>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einer Zorvalis-SOAP-Servicedatenbank konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</source>
      <translation>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einer Zorvalis-SOAP-Servicedatenbank konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</translation>
    </message>
    <message>
      <source>Konnektor:</source>
      <translation>Konnektor:</translation>
    </message>
  </context>
</TS>
