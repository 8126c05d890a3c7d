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
  <context>
    <name>CAutostartHintDialog</name>
    <message>
      <source>Automatischer Start des Signaturvorgangs</source>
      <translation>Automatic start of the signing session</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob das verwendete Zertifikat mit dem konfigurierten Autostart-Zertifikat übereinstimmt. Unterbrechen Sie den Signaturvorgang, wenn Sie Zweifel an der Übereinstimmung haben.</source>
      <translation>Please check whether the certificate in use matches the configured autostart certificate. Interrupt the signing session if you have any doubt that they match.</translation>
    </message>
    <message>
      <source>Angaben zum Zertifikat</source>
      <translation>Certificate details</translation>
    </message>
    <message>
      <source>Inhaber:</source>
      <translation>Holder:</translation>
    </message>
    <message>
      <source>Herausgeber:</source>
      <translation>Issuer:</translation>
    </message>
    <message>
      <source>Seriennummer:</source>
      <translation>Serial number:</translation>
    </message>
    <message>
      <source>Fingerprint:</source>
      <translation>Fingerprint:</translation>
    </message>
    <message>
      <source>gültig von:</source>
      <translation>valid from:</translation>
    </message>
    <message>
      <source>gültig bis:</source>
      <translation>valid to:</translation>
    </message>
    <message>
      <source>Stimmt das angezeigte Zertifikat mit dem konfigurierten Autostart-Zertifikat
überein? Wollen Sie den Signaturvorgang starten?</source>
      <translation>Does the certificate shown match the configured autostart certificate?
Do you want to start the signing session?</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Yes</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>No</translation>
    </message>
  </context>
  <context>
    <name>CCertSelectNewDlg</name>
    <message>
      <source>Zertifikatsauswahl</source>
      <translation>Certificate selection</translation>
    </message>
    <message>
      <source>Identifizierung</source>
      <translation>Identification</translation>
    </message>
    <message>
      <source>Bitte wählen Sie ein zur Massensignatur zugelassenes Zertifikat aus.</source>
      <translation>Please select a certificate that is approved for mass signing.</translation>
    </message>
    <message>
      <source>&amp;Auswahl</source>
      <translation>&amp;Select</translation>
    </message>
    <message>
      <source>A&amp;bbrechen</source>
      <translation>&amp;Cancel</translation>
    </message>
    <message>
      <source>&amp;Zertifikat anzeigen</source>
      <translation>Show &amp;certificate</translation>
    </message>
    <message>
      <source>Zeits&amp;tempel</source>
      <translation>&amp;Timestamp</translation>
    </message>
  </context>
  <context>
    <name>CReviewDocDlg</name>
    <message>
      <source>Überprüfen des Dokumentes</source>
      <translation>Review of the document</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</source>
      <translation>Please check whether the version of the document to be signed matches the source document or the original state of the file.</translation>
    </message>
    <message>
      <source>Wenn Sie Zweifel an der Authentizität des Dokumentes haben, wird der Signaturvorgang beendet und dieses Dokument nicht signiert.</source>
      <translation>If you doubt the authenticity of the document, the signing session is ended and this document is not signed.</translation>
    </message>
    <message>
      <source>Angaben zum Dokument</source>
      <translation>Document details</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>File:</translation>
    </message>
    <message>
      <source>Stapelkennung:</source>
      <translation>Batch ID:</translation>
    </message>
    <message>
      <source>Operator:</source>
      <translation>Operator:</translation>
    </message>
    <message>
      <source>Dokument:</source>
      <translation>Document:</translation>
    </message>
    <message>
      <source>Hashwert:</source>
      <translation>Hash value:</translation>
    </message>
    <message>
      <source>zuletzt geändert:</source>
      <translation>last modified:</translation>
    </message>
    <message>
      <source>Größe:</source>
      <translation>Size:</translation>
    </message>
    <message>
      <source>Stimmt das angegebene Dokument mit dem Original überein?</source>
      <translation>Does the document shown match the original?</translation>
    </message>
    <message>
      <source>Dokument anzeigen</source>
      <translation>Show document</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Yes</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>No</translation>
    </message>
  </context>
  <context>
    <name>CSSLPinEnterDlg</name>
    <message>
      <source>Aufforderung zur PIN-Eingabe</source>
      <translation>PIN entry request</translation>
    </message>
    <message>
      <source>Beginn der PIN-Eingabe</source>
      <translation>Start of the PIN entry</translation>
    </message>
  </context>
  <context>
    <name>CSSLReaderCertDlg</name>
    <message>
      <source>Smartcard-Zertifikate </source>
      <translation>Smart card certificates </translation>
    </message>
    <message>
      <source>Kartenlesegerät:</source>
      <translation>Card reader:</translation>
    </message>
    <message>
      <source>Zertifikate</source>
      <translation>Certificates</translation>
    </message>
    <message>
      <source>PIN ändern</source>
      <translation>Change PIN</translation>
    </message>
    <message>
      <source>Aktualisieren</source>
      <translation>Refresh</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>CSigSessionConstrainSelectDlg</name>
    <message>
      <source>Laufzeit der Signatursitzung</source>
      <translation>Duration of the signing session</translation>
    </message>
    <message>
      <source>Laufzeitbegrenzung</source>
      <translation>Duration limit</translation>
    </message>
    <message>
      <source>Bitte wählen Sie aus, wie lange bzw. wie oft die sichere Signatursitzung zur Erstellung von Signaturen verwendet werden kann.</source>
      <translation>Please choose how long or how often the secure signing session may be used to create signatures.</translation>
    </message>
    <message>
      <source>Die Signatursitzung wird nach Erreichen einer maximalen Signaturanzahl beendet.</source>
      <translation>The signing session ends when a maximum number of signatures is reached.</translation>
    </message>
    <message>
      <source>Die Signatursitzung wird nach dem Erreichen des Abbruchdatums beendet.</source>
      <translation>The signing session ends when the end date is reached.</translation>
    </message>
    <message>
      <source>Die Laufzeit der Signatursitzung wird nicht begrenzt.</source>
      <translation>The duration of the signing session is not limited.</translation>
    </message>
    <message>
      <source>Anzahl Signaturen: </source>
      <translation>Number of signatures: </translation>
    </message>
    <message>
      <source>Sitzung gültig bis:</source>
      <translation>Session valid until:</translation>
    </message>
    <message>
      <source>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</source>
      <translation>Please enter a whole number between %1 and %2.</translation>
    </message>
  </context>
  <context>
    <name>CViewPDFDlg</name>
    <message>
      <source>Prüfen des Dokumentes</source>
      <translation>Checking the document</translation>
    </message>
    <message>
      <source>Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit dem ursprünglichen Zustand der Datei übereinstimmt.</source>
      <translation>Please check whether the version of the document to be signed matches the source document or the original state of the file.</translation>
    </message>
    <message>
      <source>Angaben zum Dokument</source>
      <translation>Document details</translation>
    </message>
    <message>
      <source>Datei:</source>
      <translation>File:</translation>
    </message>
    <message>
      <source>Stapelkennung:</source>
      <translation>Batch ID:</translation>
    </message>
    <message>
      <source>Dokument:</source>
      <translation>Document:</translation>
    </message>
    <message>
      <source>Hashwert (SHA-1):</source>
      <translation>Hash value (SHA-1):</translation>
    </message>
    <message>
      <source>zuletzt geändert:</source>
      <translation>last modified:</translation>
    </message>
    <message>
      <source>Größe:</source>
      <translation>Size:</translation>
    </message>
    <message>
      <source>Stimmt das angegebene Dokument mit dem Original überein?</source>
      <translation>Does the document shown match the original?</translation>
    </message>
    <message>
      <source>Ja</source>
      <translation>Yes</translation>
    </message>
    <message>
      <source>Nein</source>
      <translation>No</translation>
    </message>
  </context>
  <context>
    <name>CWaitMsg</name>
    <message>
      <source>Bitte warten Sie - Auslesen der Smartcard</source>
      <translation>Please wait - reading the smart card</translation>
    </message>
  </context>
  <context>
    <name>PinEnterDlg</name>
    <message>
      <source>Aufforderung zur PIN-Eingabe</source>
      <translation>PIN entry request</translation>
    </message>
    <message>
      <source>PIN-Eingabe über Tastatur</source>
      <translation>PIN entry by keyboard</translation>
    </message>
    <message>
      <source>Bitte geben Sie die PIN des Zertifikates über die Tastatur ihres Computers ein.</source>
      <translation>Please enter the certificate's PIN on your computer's keyboard.</translation>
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
      <translation>General</translation>
    </message>
    <message>
      <source>Autostart</source>
      <translation>Autostart</translation>
    </message>
    <message>
      <source>Signatursitzung</source>
      <translation>Signature session</translation>
    </message>
    <message>
      <source>Protokollierung</source>
      <translation>Logging</translation>
    </message>
    <message>
      <source>Remote-Connector</source>
      <translation>Remote connector</translation>
    </message>
    <message>
      <source>Signaturerstellung</source>
      <translation>Signature creation</translation>
    </message>
    <message>
      <source>PDF-Signatur</source>
      <translation>PDF signature</translation>
    </message>
    <message>
      <source>Darstellung</source>
      <translation>Appearance</translation>
    </message>
    <message>
      <source>Smartcard-Steuerung</source>
      <translation>Smart card control</translation>
    </message>
    <message>
      <source>Steuerung</source>
      <translation>Control</translation>
    </message>
    <message>
      <source>Metadaten</source>
      <translation>Metadata</translation>
    </message>
    <message>
      <source>Indexverzeichnisse</source>
      <translation>Index folders</translation>
    </message>
    <message>
      <source>Dokumentenverzeichnisse</source>
      <translation>Document folders</translation>
    </message>
    <message>
      <source>Verbindung</source>
      <translation>Connection</translation>
    </message>
    <message>
      <source>ZorvalisPro-Standort</source>
      <translation>ZorvalisPro site</translation>
    </message>
    <message>
      <source>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</source>
      <translation>Please enter a whole number between %1 and %2.</translation>
    </message>
    <message>
      <source>Bitte geben Sie nicht mehr als %1 Zeichen ein.</source>
      <translation>Please enter no more than %1 characters.</translation>
    </message>
  </context>
  <context>
    <name>CPlaceholderPage</name>
  </context>
  <context>
    <name>CAppModeConfigPage</name>
    <message>
      <source>Betriebsmodus</source>
      <translation>Operation mode</translation>
    </message>
    <message>
      <source>Bitte wählen Sie eine Schnittstelle für die Übernahme zu signierender  Dokumente aus:</source>
      <translation>Please choose the interface through which documents to be signed are taken over:</translation>
    </message>
    <message>
      <source>Verzeichnisüberwachung</source>
      <translation>Directory monitoring</translation>
    </message>
    <message>
      <source>Kofax Textplus Konnector</source>
      <translation>Kofax Textplus connector</translation>
    </message>
    <message>
      <source>Webservice Konnektor</source>
      <translation>Web service connector</translation>
    </message>
    <message>
      <source>SMTP Konnektor</source>
      <translation>SMTP connector</translation>
    </message>
    <message>
      <source>ZorvalisPro Knoten</source>
      <translation>ZorvalisPro node</translation>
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
      <source>Capture XML Konnektor</source>
      <translation>Capture XML connector</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Schnittstellenbeschreibung:</source>
      <translation>Interface description:</translation>
    </message>
    <message>
      <source>Nur qualifizierte Zertifikate zur Auswahl anbieten.</source>
      <translation>Offer qualified certificates only.</translation>
    </message>
    <message>
      <source>Zeitstempelfunktion erlauben.</source>
      <translation>Allow the timestamp function.</translation>
    </message>
    <message>
      <source>Zertifikat automatisch auswählen, wenn nur eins zur Auswahl steht.</source>
      <translation>Select the certificate automatically when there is only one to choose from.</translation>
    </message>
  </context>
  <context>
    <name>CAutostartPage</name>
    <message>
      <source>Autostart Funktion</source>
      <translation>Autostart function</translation>
    </message>
    <message>
      <source>Automatischen Start des Signaturvorganges aktivieren.</source>
      <translation>Start the signing process automatically.</translation>
    </message>
    <message>
      <source>Hinweisfenster Zertifikatsdetails einblenden.</source>
      <translation>Show a notice with the certificate details.</translation>
    </message>
    <message>
      <source>Benutzerzertifikate</source>
      <translation>User certificates</translation>
    </message>
    <message>
      <source>Wählen Sie in der Liste das Zertifikat aus, welches der Zorvalis zum automatischen Start des Signiervorganges nach dem Programmstart verwenden soll (PIN-Eingabe erforderlich).</source>
      <translation>Choose the certificate that Zorvalis uses for the automatic start of the signing process after program start (PIN entry required).</translation>
    </message>
    <message>
      <source>Anzeigen</source>
      <translation>Show</translation>
    </message>
  </context>
  <context>
    <name>CSessionConstraintPage</name>
    <message>
      <source>Gültigkeitsdauer der Signatursitzung</source>
      <translation>Validity of the signature session</translation>
    </message>
    <message>
      <source>Konfigurieren Sie auf diesem Dialog, wie lange bzw. wie oft nach erfolgreicher PIN-Eingabe signiert werden kann.</source>
      <translation>Configure on this page how long or how often documents can be signed after a successful PIN entry.</translation>
    </message>
    <message>
      <source>Keine Begrenzung der Gültigkeit der Signatursitzung.</source>
      <translation>No limit on the validity of the signature session.</translation>
    </message>
    <message>
      <source>Anzahl Dokumente: Die Signatursitzung wird beendet, wenn eine vorgegebene Anzahl von Dokumenten erfolgreich signiert wurde.</source>
      <translation>Number of documents: the signature session ends when a given number of documents has been signed successfully.</translation>
    </message>
    <message>
      <source>Zeitdauer: Die Signatursitzung wird vom Zorvalis für eine vorgegebene Zeitspanne geöffnet.</source>
      <translation>Duration: Zorvalis opens the signature session for a given time span.</translation>
    </message>
    <message>
      <source>Abfrage der Gültigkeit bei der PIN-Eingabe.</source>
      <translation>Ask for the validity at PIN entry.</translation>
    </message>
    <message>
      <source>Limit:</source>
      <translation>Limit:</translation>
    </message>
    <message>
      <source>Dokumente</source>
      <translation>documents</translation>
    </message>
    <message>
      <source>Dauer:</source>
      <translation>Duration:</translation>
    </message>
    <message>
      <source>Tage</source>
      <translation>days</translation>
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
      <translation>(stored value %1)</translation>
    </message>
  </context>
  <context>
    <name>CPDFSignatureAttributePage</name>
    <message>
      <source>Ich bin Verfasser des Dokuments</source>
      <translation>I am the author of this document</translation>
    </message>
    <message>
      <source>Ich bestätige die Richtigkeit und die Integrität des Dokumentes</source>
      <translation>I confirm the accuracy and integrity of this document</translation>
    </message>
    <message>
      <source>Ich habe dieses Dokument überarbeitet.</source>
      <translation>I have reviewed this document.</translation>
    </message>
    <message>
      <source>Ich habe Teile des Dokuments überarbeitet.</source>
      <translation>I have reviewed parts of this document.</translation>
    </message>
    <message>
      <source>Ich akzeptiere die im Dokument genannten Bedingungen.</source>
      <translation>I accept the terms stated in this document.</translation>
    </message>
    <message>
      <source>Bei der Erstellung von PDF-Signaturen können den Dokumenten weitere
Attribute hinzugefügt werden.</source>
      <translation>When PDF signatures are created, further attributes
can be added to the documents.</translation>
    </message>
    <message>
      <source>Unterschriftsfelder für PDF-Unterschriften</source>
      <translation>Signature fields of PDF signatures</translation>
    </message>
    <message>
      <source>Grund der Dokumentenunterzeichnung</source>
      <translation>Reason for signing the document</translation>
    </message>
    <message>
      <source>Ort der Signaturerstellung</source>
      <translation>Location of signing</translation>
    </message>
    <message>
      <source>Kontaktinformationen des Unterzeichners</source>
      <translation>Contact information of the signer</translation>
    </message>
    <message>
      <source>Zeitstempelanbieter</source>
      <translation>Time-stamp provider</translation>
    </message>
    <message>
      <source>Geben Sie die Adresse (URL) eines RFC3161-kompatiblen Zeitstempeldienstes an, um PDF-Dokumente mit einem Zeitstempel zu versehen.</source>
      <translation>Enter the address (URL) of an RFC 3161 compatible time-stamp service to add a time stamp to PDF documents.</translation>
    </message>
  </context>
  <context>
    <name>CPDFSignaturePositionPage</name>
    <message>
      <source>Hinzufügen</source>
      <translation>Add</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Edit</translation>
    </message>
    <message>
      <source>Entfernen</source>
      <translation>Remove</translation>
    </message>
    <message>
      <source>Als Standard</source>
      <translation>Set as default</translation>
    </message>
  </context>
  <context>
    <name>CSigModeCfgPageLite</name>
    <message>
      <source>Eingebettete PDF-Signatur</source>
      <translation>Embedded PDF signature</translation>
    </message>
    <message>
      <source>Eingebettete, sichtbare PDF-Signatur</source>
      <translation>Embedded, visible PDF signature</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>Embedded PDF signature with time stamp</translation>
    </message>
    <message>
      <source>S/MIME-kompatible, externe Signatur</source>
      <translation>S/MIME compatible, detached signature</translation>
    </message>
    <message>
      <source>Ignorieren</source>
      <translation>Ignore</translation>
    </message>
    <message>
      <source>Integrität jeder erzeugten Signatur verifizieren.</source>
      <translation>Verify the integrity of every signature created.</translation>
    </message>
    <message>
      <source>Wählen Sie aus, wie der Zorvalis Lite die unterstützen Dokumentenformate verarbeiten soll.</source>
      <translation>Choose how Zorvalis Lite processes the supported document formats.</translation>
    </message>
    <message>
      <source>PDF-Dokumente:</source>
      <translation>PDF documents:</translation>
    </message>
    <message>
      <source>sonstige Binärdateien:</source>
      <translation>Other binary files:</translation>
    </message>
    <message>
      <source>Sicherheitseinstellungen</source>
      <translation>Security settings</translation>
    </message>
    <message>
      <source>Der Zorvalis Lite kann die Integrität der erzeugten Signaturen sofort nach Signaturerstellung verifizieren. Die Auswahl dieser zusätzlichen Sicherheitsfunktion veringert den Durchsatz der Anwendung um ca. 30%.</source>
      <translation>Zorvalis Lite can verify the integrity of each signature right after creating it. This additional security function lowers the throughput of the application by about 30%.</translation>
    </message>
    <message>
      <source>Verwendung des Hash-Verfahrens:</source>
      <translation>Hash algorithm:</translation>
    </message>
  </context>
  <context>
    <name>CSigPosEdtDialog</name>
    <message>
      <source>Positionierung der sichtbaren Unterschrift</source>
      <translation>Position of the visible signature</translation>
    </message>
    <message>
      <source>erste Seite</source>
      <translation>first page</translation>
    </message>
    <message>
      <source>letzte Seite</source>
      <translation>last page</translation>
    </message>
    <message>
      <source>auf Seite...</source>
      <translation>on page...</translation>
    </message>
    <message>
      <source>Einfügeposition</source>
      <translation>Insert position</translation>
    </message>
    <message>
      <source>Bezeichnung:</source>
      <translation>Name:</translation>
    </message>
    <message>
      <source>Position bezogen auf:</source>
      <translation>Position relative to:</translation>
    </message>
    <message>
      <source>Seite:</source>
      <translation>Page:</translation>
    </message>
    <message>
      <source>X-Position:</source>
      <translation>X position:</translation>
    </message>
    <message>
      <source>Y-Position:</source>
      <translation>Y position:</translation>
    </message>
    <message>
      <source>Definitionsdatei:</source>
      <translation>Definition file:</translation>
    </message>
    <message>
      <source>Pixel</source>
      <translation>pixels</translation>
    </message>
  </context>
  <context>
    <name>CSignatureModeConfigPage</name>
    <message>
      <source>externe PKCS#7-Signatur</source>
      <translation>Detached PKCS#7 signature</translation>
    </message>
    <message>
      <source>eingebettete PKCS#7-Signatur</source>
      <translation>Embedded PKCS#7 signature</translation>
    </message>
    <message>
      <source>RFC3161 Zeitstempel</source>
      <translation>RFC 3161 time stamp</translation>
    </message>
    <message>
      <source>Ignorieren</source>
      <translation>Ignore</translation>
    </message>
    <message>
      <source>Verschieben</source>
      <translation>Move</translation>
    </message>
    <message>
      <source>Kopieren</source>
      <translation>Copy</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur</source>
      <translation>Embedded PDF signature</translation>
    </message>
    <message>
      <source>Eingebettete, sichtbare PDF-Signatur</source>
      <translation>Embedded, visible PDF signature</translation>
    </message>
    <message>
      <source>Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>Embedded PDF signature with time stamp</translation>
    </message>
    <message>
      <source>sichtbare Eingebettete PDF-Signatur mit Zeitstempel</source>
      <translation>Visible embedded PDF signature with time stamp</translation>
    </message>
    <message>
      <source>S/MIME-kompatible, externe PKCS#7-Signatur</source>
      <translation>S/MIME compatible, detached PKCS#7 signature</translation>
    </message>
    <message>
      <source>Umwandlung in signiertes PDF-Dokument</source>
      <translation>Conversion into a signed PDF document</translation>
    </message>
    <message>
      <source>eingebettete TIFF-Signatur</source>
      <translation>Embedded TIFF signature</translation>
    </message>
    <message>
      <source>eingebettete TIFF-Signatur mit Zeitstempel</source>
      <translation>Embedded TIFF signature with time stamp</translation>
    </message>
    <message>
      <source>Integritätsprüfung nach Signaturerstellung</source>
      <translation>Check the integrity after signing</translation>
    </message>
    <message>
      <source>Art der Signaturerstellung</source>
      <translation>Kind of signature</translation>
    </message>
    <message>
      <source>Wählen Sie aus, wie Zorvalis die verschiedenen Formate signieren soll.</source>
      <translation>Choose how Zorvalis signs the different formats.</translation>
    </message>
    <message>
      <source>PDF-Dokumente:</source>
      <translation>PDF documents:</translation>
    </message>
    <message>
      <source>Image-Dateien (TIFF/JPEG)</source>
      <translation>Image files (TIFF/JPEG)</translation>
    </message>
    <message>
      <source>XML-Dokumente:</source>
      <translation>XML documents:</translation>
    </message>
    <message>
      <source>sonstige Binärdateien:</source>
      <translation>Other binary files:</translation>
    </message>
    <message>
      <source>Sicherheitseinstellungen</source>
      <translation>Security settings</translation>
    </message>
    <message>
      <source>Verwendung des Hash-Verfahrens:</source>
      <translation>Hash algorithm:</translation>
    </message>
  </context>
  <context>
    <name>CDocTypeEditDialog</name>
    <message>
      <source>Dokumententyp</source>
      <translation>Document type</translation>
    </message>
    <message>
      <source>Dokumente ohne Nachfrage öffnen</source>
      <translation>Open documents without asking</translation>
    </message>
    <message>
      <source>Öffnen des Dokumentes verhindern</source>
      <translation>Prevent opening the document</translation>
    </message>
    <message>
      <source>z.B. pdf oder exe</source>
      <translation>e.g. pdf or exe</translation>
    </message>
    <message>
      <source>Bezeichnung:</source>
      <translation>Name:</translation>
    </message>
    <message>
      <source>Dateierweiterung:</source>
      <translation>File extension:</translation>
    </message>
    <message>
      <source>Modus:</source>
      <translation>Mode:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>CDocTypesDialog</name>
    <message>
      <source>Dokumententypen</source>
      <translation>Document types</translation>
    </message>
    <message>
      <source>Hinzufügen</source>
      <translation>Add</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Edit</translation>
    </message>
    <message>
      <source>Löschen</source>
      <translation>Delete</translation>
    </message>
    <message>
      <source>Schließen</source>
      <translation>Close</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreDirectoryPage</name>
    <message>
      <source>Eingangsverzeichnis für Dokumente</source>
      <translation>Input folder for documents</translation>
    </message>
    <message>
      <source>Ausgabeverzeichnis für erfolgreich signierte Dokumente</source>
      <translation>Output folder for successfully signed documents</translation>
    </message>
    <message>
      <source>Ausgabeverzeichnis für fehlerhaft signierte Dokumente</source>
      <translation>Output folder for documents that failed to sign</translation>
    </message>
    <message>
      <source>Verzeichnis für Sicherungskopien der Eingangsdokumente</source>
      <translation>Folder for backup copies of the input documents</translation>
    </message>
    <message>
      <source>Sicherungskopien erzeugen</source>
      <translation>Make backup copies</translation>
    </message>
    <message>
      <source>Unterverzeichnisse durchsuchen</source>
      <translation>Search sub-folders</translation>
    </message>
    <message>
      <source>Verzeichnisse</source>
      <translation>Folders</translation>
    </message>
    <message>
      <source>Erweiterte Optionen</source>
      <translation>Advanced options</translation>
    </message>
    <message>
      <source>Dateierweiterung bei PKCS#7-Signaturen</source>
      <translation>File extension of PKCS#7 signatures</translation>
    </message>
    <message>
      <source>externe Signaturen:</source>
      <translation>detached signatures:</translation>
    </message>
    <message>
      <source>eingebettete Signaturen:</source>
      <translation>embedded signatures:</translation>
    </message>
    <message>
      <source>externe Zeitstempel:</source>
      <translation>detached timestamps:</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreSettingsPage</name>
    <message>
      <source>Stichprobenprüfung aktivieren</source>
      <translation>Enable sample review</translation>
    </message>
    <message>
      <source>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</source>
      <translation>Allow configured document types to be opened automatically.</translation>
    </message>
    <message>
      <source>Dokumententypen konfigurieren</source>
      <translation>Configure document types</translation>
    </message>
    <message>
      <source>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für einen Test ausgewählt.</source>
      <translation>Zorvalis uses a uniform selection scheme: every document is selected for a review with the configured probability.</translation>
    </message>
    <message>
      <source>Auswahlwahrscheinlichkeit</source>
      <translation>Selection probability</translation>
    </message>
    <message>
      <source>Überprüfung zu signierender Dokumente</source>
      <translation>Review of documents to be signed</translation>
    </message>
    <message>
      <source>Diese Option erlaubt die zufällige Auswahl und Überprüfung zu signierender Dokumente. Der Signaturvorgang kann erst nach Bestätigung durch den Operator fortgesetzt werden.</source>
      <translation>This option selects documents to be signed at random for a review. Signing goes on only after the operator has confirmed.</translation>
    </message>
    <message>
      <source>Vorgaben für den Suchprozeß</source>
      <translation>Search settings</translation>
    </message>
    <message>
      <source>Anzahl Dokumente je Suchlauf</source>
      <translation>Number of documents per search</translation>
    </message>
    <message>
      <source>max.</source>
      <translation>max.</translation>
    </message>
    <message>
      <source>Dokumente</source>
      <translation>documents</translation>
    </message>
  </context>
  <context>
    <name>CFileStoreMetaPage</name>
    <message>
      <source>Auswertung von Meta-Dateien aktivieren</source>
      <translation>Evaluate metafiles</translation>
    </message>
    <message>
      <source>automatischen E-Mail-Versand über ZV-Mailer aktivieren</source>
      <translation>Send e-mail automatically through the ZV mailer</translation>
    </message>
    <message>
      <source>CSV-Format</source>
      <translation>CSV format</translation>
    </message>
    <message>
      <source>XML-Format</source>
      <translation>XML format</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Dateiendung der Steuerdateien:</source>
      <translation>Extension of the control files:</translation>
    </message>
    <message>
      <source>Format der Steuerdateien:</source>
      <translation>Format of the control files:</translation>
    </message>
    <message>
      <source>Ablageverzeichnis Steuerdateien:</source>
      <translation>Folder of the control files:</translation>
    </message>
    <message>
      <source>Auswertung von Metadaten</source>
      <translation>Evaluation of metadata</translation>
    </message>
    <message>
      <source>Diese Option erlaubt Anpassung des Signaturprozesses durch die Verwendung zusätzlicher Steuerungsdateien.</source>
      <translation>This option adapts the signing process through additional control files.</translation>
    </message>
  </context>
  <context>
    <name>CNetworkConnSettingsPage</name>
    <message>
      <source>Eingangsverzeichnis für Dokumente</source>
      <translation>Input folder for documents</translation>
    </message>
    <message>
      <source>Verzeichnis für Sicherungskopien der Eingangsdokumente</source>
      <translation>Folder for backup copies of the input documents</translation>
    </message>
    <message>
      <source>Sicherungskopien der Eingangsdokumente anlegen</source>
      <translation>Make backup copies of the input documents</translation>
    </message>
    <message>
      <source>Netzwerk-Connector aktivieren</source>
      <translation>Activate the network connector</translation>
    </message>
    <message>
      <source>Verbindung</source>
      <translation>Connection</translation>
    </message>
    <message>
      <source>Port:</source>
      <translation>Port:</translation>
    </message>
    <message>
      <source>Verzeichnisse</source>
      <translation>Folders</translation>
    </message>
  </context>
  <context>
    <name>CCapturePages</name>
    <message>
      <source>Ablageorte für Kofax Textplus</source>
      <translation>Storage locations for Kofax Textplus</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis Kofax-Indexdateien</source>
      <translation>Input folder of the Kofax index files</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Kofax-Modul</source>
      <translation>Polling intervals of the Kofax module</translation>
    </message>
    <message>
      <source>Ablageorte für Capture XML</source>
      <translation>Storage locations for Capture XML</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis XML-Indexdateien</source>
      <translation>Input folder of the XML index files</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Capture-XML-Modul</source>
      <translation>Polling intervals of the Capture XML module</translation>
    </message>
    <message>
      <source>Ablageorte für Kodak Capture Pro</source>
      <translation>Storage locations for Kodak Capture Pro</translation>
    </message>
    <message>
      <source>Prioritätsvorgaben für Kodak-Modul</source>
      <translation>Polling interval of the Kodak module</translation>
    </message>
    <message>
      <source>Verzeichnis für Zwischenspeicherung offener Stapel</source>
      <translation>Folder for open batches waiting to be signed</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für erfolgreich verarbeitete Indexdateien</source>
      <translation>Folder for successfully processed index files</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für fehlerhaft verarbeitete Indexdateien</source>
      <translation>Folder for index files that failed</translation>
    </message>
    <message>
      <source>Gesamten Stapel aussortieren</source>
      <translation>Set the whole batch aside</translation>
    </message>
    <message>
      <source>Nur das betroffene Dokument aussortieren.</source>
      <translation>Set only the document concerned aside.</translation>
    </message>
    <message>
      <source>Beim Auftreten von Signaturfehlern:</source>
      <translation>When a signature fails:</translation>
    </message>
    <message>
      <source>Sicherungskopie der Indexdateien in folgendem Verzeichnis anlegen</source>
      <translation>Keep a backup copy of the index files in this folder</translation>
    </message>
    <message>
      <source>X-Path der Batch-Id</source>
      <translation>XPath of the batch id</translation>
    </message>
    <message>
      <source>X-Path der Dokumenten-Id</source>
      <translation>XPath of the document id</translation>
    </message>
    <message>
      <source>Eingangsverzeichnis Scan-Dokumente</source>
      <translation>Input folder of the scanned documents</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für erfolgreich signierte Dokumente</source>
      <translation>Folder for successfully signed documents</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für fehlerhaft signierte Dokumente</source>
      <translation>Folder for documents whose signature failed</translation>
    </message>
    <message>
      <source>Sicherungskopie vor Anbringen der Signatur erzeugen.</source>
      <translation>Make a backup copy before the signature is applied.</translation>
    </message>
    <message>
      <source>Ablageverzeichnis für Sicherungskopie</source>
      <translation>Folder for the backup copies</translation>
    </message>
    <message>
      <source>Stichprobenprüfung der gescannten Dokumente aktivieren</source>
      <translation>Review a sample of the scanned documents</translation>
    </message>
    <message>
      <source>Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten Wahrscheinlichkeit für eine Überprüfung durch den Operator ausgewählt.</source>
      <translation>Zorvalis selects documents uniformly at random: each document is chosen for review by the operator with the configured probability.</translation>
    </message>
    <message>
      <source>Mindestens</source>
      <translation>At least</translation>
    </message>
    <message>
      <source>% der gescannten Dokumente prüfen.</source>
      <translation>% of the scanned documents are reviewed.</translation>
    </message>
    <message>
      <source>Das erste und das letzte Dokument des Stapels überprüfen.</source>
      <translation>Review the first and the last document of the batch.</translation>
    </message>
    <message>
      <source>Mindestens ein Dokument jedes Stapels überprüfen.</source>
      <translation>Review at least one document of every batch.</translation>
    </message>
    <message>
      <source>Überprüfung zu signierender Dokumente</source>
      <translation>Review of the documents to be signed</translation>
    </message>
    <message>
      <source>Das erste Dokument jedes Stapels überprüfen.</source>
      <translation>Review the first document of every batch.</translation>
    </message>
    <message>
      <source>Das letzte Dokument jedes Stapels überprüfen.</source>
      <translation>Review the last document of every batch.</translation>
    </message>
    <message>
      <source>Automatisches Öffnen konfigurierter Dokumententypen zulassen.</source>
      <translation>Allow configured document types to open automatically.</translation>
    </message>
    <message>
      <source>Dokumententypen konfigurieren</source>
      <translation>Configure document types</translation>
    </message>
    <message>
      <source>Für PDF-Dokumente den internen Betrachter verwenden.</source>
      <translation>Use the internal viewer for PDF documents.</translation>
    </message>
    <message>
      <source>Nach der Batcherstellung, das Vorhandensein zugehöriger Tiffs überprüfen.</source>
      <translation>After a batch is created, check that its TIFF files exist.</translation>
    </message>
    <message>
      <source>Nach</source>
      <translation>Stop processing after</translation>
    </message>
    <message>
      <source>erfolglosen Tiff Datei Überprüfungen Bearbeitung abbrechen.</source>
      <translation>failed TIFF file checks.</translation>
    </message>
    <message>
      <source>Diese Prüfung bietet der Konnektor nicht an.</source>
      <translation>The connector does not offer this check.</translation>
    </message>
    <message>
      <source>Signatursitzung</source>
      <translation>Signature session</translation>
    </message>
    <message>
      <source>Signatursitzung nach verarbeiteter Indexdatei beenden.</source>
      <translation>End the signature session after each processed index file.</translation>
    </message>
  </context>
  <context>
    <name>CDataSourceChooser</name>
    <message>
      <source>Datenquelle auswählen</source>
      <translation>Select data source</translation>
    </message>
    <message>
      <source>Bitte wählen Sie die ODBC-Datenquelle aus:</source>
      <translation>Please select the ODBC data source:</translation>
    </message>
    <message>
      <source>Datenquelle</source>
      <translation>Data source</translation>
    </message>
    <message>
      <source>Treiber</source>
      <translation>Driver</translation>
    </message>
    <message>
      <source>Art</source>
      <translation>Kind</translation>
    </message>
    <message>
      <source>System</source>
      <translation>System</translation>
    </message>
    <message>
      <source>Benutzer</source>
      <translation>User</translation>
    </message>
    <message>
      <source>Es sind keine ODBC-Datenquellen eingerichtet.</source>
      <translation>No ODBC data sources are set up.</translation>
    </message>
  </context>
  <context>
    <name>RemoteConnUserDlg</name>
    <message>
      <source>Benutzer konfigurieren</source>
      <translation>Configure user</translation>
    </message>
    <message>
      <source>Benutzer für Remote-Login</source>
      <translation>User for remote login</translation>
    </message>
    <message>
      <source>Benutzername:</source>
      <translation>User name:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Password:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>Bitte geben Sie einen Benutzernamen ein.</source>
      <translation>Please enter a user name.</translation>
    </message>
    <message>
      <source>Bitte geben Sie ein Passwort ein.</source>
      <translation>Please enter a password.</translation>
    </message>
    <message>
      <source>Ein Benutzer dieses Namens ist bereits eingetragen.</source>
      <translation>A user of this name is already listed.</translation>
    </message>
  </context>
  <context>
    <name>RemoteConnSettingsPage</name>
    <message>
      <source>0.0.0.0: alle IPv4-Adressen; 127.0.0.1: nur dieser Rechner (von außen über einen SSH-Tunnel)</source>
      <translation>0.0.0.0: every IPv4 address; 127.0.0.1: this machine only (from elsewhere through an SSH tunnel)</translation>
    </message>
    <message>
      <source>Lokale Adresse:</source>
      <translation>Local address:</translation>
    </message>
    <message>
      <source>Bitte eine IPv4- oder IPv6-Adresse angeben, z. B. 0.0.0.0 (alle) oder 127.0.0.1 (nur dieser Rechner).</source>
      <translation>Please give an IPv4 or IPv6 address, e.g. 0.0.0.0 (all) or 127.0.0.1 (this machine only).</translation>
    </message>
    <message>
      <source>Kein Passwort gesetzt: Dieses Konto kann sich erst anmelden, wenn ein Passwort gesetzt ist.</source>
      <translation>No password set: this account cannot log on until a password is set.</translation>
    </message>
    <message>
      <source>Verwaltungsschnittstelle</source>
      <translation>Administration interface</translation>
    </message>
    <message>
      <source>Diese Option ermöglicht die Steuerung des Programms über eine Netzwerkschnittstelle.</source>
      <translation>This option allows the program to be controlled over a network interface.</translation>
    </message>
    <message>
      <source>Remote-Connector aktivieren auf Port:</source>
      <translation>Activate the remote connector on port:</translation>
    </message>
    <message>
      <source>Hinzufügen</source>
      <translation>Add</translation>
    </message>
    <message>
      <source>Bearbeiten</source>
      <translation>Edit</translation>
    </message>
    <message>
      <source>Entfernen</source>
      <translation>Remove</translation>
    </message>
    <message>
      <source>Authorisierte Benutzer:</source>
      <translation>Authorised users:</translation>
    </message>
  </context>
  <context>
    <name>CCfgFileLoggerDlg</name>
    <message>
      <source>Verzeichnis Protokolldatei</source>
      <translation>Log file folder</translation>
    </message>
    <message>
      <source>Bitte wählen Sie das Verzeichnis aus, in dem Zorvalis die Log-Dateien ablegt.</source>
      <translation>Please choose the folder in which Zorvalis keeps its log files.</translation>
    </message>
    <message>
      <source>Verzeichnis:</source>
      <translation>Folder:</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>CConfigLogDBDlg</name>
    <message>
      <source>Verbindung</source>
      <translation>Connection</translation>
    </message>
    <message>
      <source>Verbindungsdaten zur Protokollierungsdatenbank</source>
      <translation>Connection to the log database</translation>
    </message>
    <message>
      <source>Um die Datenbankprotokollierung nutzen zu können, müssen Sie eine ODBC-Datenquelle anlegen und die Verbindungsdaten in der Konfiguration hinterlegen.</source>
      <translation>To log into a database, set up an ODBC data source and enter its connection data here.</translation>
    </message>
    <message>
      <source>Datenbank:</source>
      <translation>Database:</translation>
    </message>
    <message>
      <source>Kennung:</source>
      <translation>User:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Password:</translation>
    </message>
    <message>
      <source>Verbindungstest</source>
      <translation>Test connection</translation>
    </message>
    <message>
      <source>Übernehmen</source>
      <translation>Apply</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>CEmailSettingsDlg</name>
    <message>
      <source>Konfiguration E-Mail-Benachrichtigung</source>
      <translation>E-mail notification settings</translation>
    </message>
    <message>
      <source>Bitte geben Sie einen Empfänger der E-Mail-Benachrichtigungen sowie Ihre Zugangsdaten zum SMTP-Server ein.</source>
      <translation>Please enter a recipient of the e-mail notifications and your access data for the SMTP server.</translation>
    </message>
    <message>
      <source>Einstellungen</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>Empfänger-Adresse:</source>
      <translation>Recipient address:</translation>
    </message>
    <message>
      <source>Absender-Adresse:</source>
      <translation>Sender address:</translation>
    </message>
    <message>
      <source>SMTP-Server</source>
      <translation>SMTP server</translation>
    </message>
    <message>
      <source>Kennung (optional):</source>
      <translation>User (optional):</translation>
    </message>
    <message>
      <source>Passwort (optional):</source>
      <translation>Password (optional):</translation>
    </message>
    <message>
      <source>Test der Einstellungen</source>
      <translation>Test the settings</translation>
    </message>
    <message>
      <source>Abbrechen</source>
      <translation>Cancel</translation>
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
      <translation>critical information</translation>
    </message>
    <message>
      <source>Fehler</source>
      <translation>Error</translation>
    </message>
    <message>
      <source>Ausnahmefehler</source>
      <translation>Fatal error</translation>
    </message>
    <message>
      <source>Interne Ereignisverarbeitung</source>
      <translation>Internal event handling</translation>
    </message>
    <message>
      <source>In der Ereignisanzeige des Programms werden sämtliche Ereignisse angezeigt, die folgenden Schwellwert überschreiten:</source>
      <translation>The program's event view shows every event above the following threshold:</translation>
    </message>
    <message>
      <source>Der Administrator wird über alle Ereignisse, die folgenden Schwellwert überschreiten, per E-Mail benachrichtigt.</source>
      <translation>The administrator is notified by e-mail of every event above the following threshold.</translation>
    </message>
    <message>
      <source>E-Mail Einstellungen</source>
      <translation>E-mail settings</translation>
    </message>
    <message>
      <source>Ereignisprotokollierung</source>
      <translation>Event logging</translation>
    </message>
    <message>
      <source>Programmereignisse werden durch folgenden Dienst aufgezeichnet:</source>
      <translation>Program events are recorded by the following service:</translation>
    </message>
    <message>
      <source>Textdatei-Protokollierung</source>
      <translation>Text file logging</translation>
    </message>
    <message>
      <source>Datenbank-Protokollierung</source>
      <translation>Database logging</translation>
    </message>
    <message>
      <source>Konfigurieren</source>
      <translation>Configure</translation>
    </message>
    <message>
      <source>Protokolldienst:</source>
      <translation>Log service:</translation>
    </message>
  </context>
  <context>
    <name>CLogSettingsPageLite</name>
    <message>
      <source>Interne Ereignisverarbeitung</source>
      <translation>Internal event handling</translation>
    </message>
    <message>
      <source>In der Ereignisanzeige des Zorvalis Lite werden sämtliche Ereignisse protokolliert, die folgenden Schwellwert überschreiten: </source>
      <translation>The event view of Zorvalis Lite records every event above the following threshold: </translation>
    </message>
    <message>
      <source>In der Protokolldatei werden alle Programmereignisse aufgezeichnet. Im angegebenen Protokollverzeichnis wird täglich eine Protokolldatei erzeugt, in der Sie die Signaturvorgänge des Tages nachvollziehen können.</source>
      <translation>The log file records every program event. Each day a log file is created in the given log folder, in which you can follow the day's signing.</translation>
    </message>
    <message>
      <source>Ablageverzeichnis:</source>
      <translation>Storage folder:</translation>
    </message>
  </context>
  <context>
    <name>CSSLReaderPage</name>
    <message>
      <source>Logdateien (*.log)</source>
      <translation>Log Files (*.log)</translation>
    </message>
    <message>
      <source>Smartcard-Modul</source>
      <translation>Smartcard module</translation>
    </message>
    <message>
      <source>Der Pelto Zorvalis enthält eine kryptographisches Servicemodul, mit dem Signaturerstellungseinheiten ohne zusätzliche Software des Herstellers angesprochen werden können.</source>
      <translation>Pelto Zorvalis contains a cryptographic service module that addresses secure signature creation devices without further software of their maker.</translation>
    </message>
    <message>
      <source>Verwendung des Windows-Zertifikatsspeichers (CSP erforderlich)</source>
      <translation>Use of the Windows certificate store (CSP required)</translation>
    </message>
    <message>
      <source>Verwendung des Halvorn Smartcard-Moduls</source>
      <translation>Use of the Halvorn smartcard module</translation>
    </message>
    <message>
      <source>Kartenlesegerät:</source>
      <translation>Card reader:</translation>
    </message>
    <message>
      <source>Kartenleser erkennen</source>
      <translation>Detect card readers</translation>
    </message>
    <message>
      <source>Zertifikate anzeigen</source>
      <translation>Show certificates</translation>
    </message>
    <message>
      <source>Wählen Sie  die Art der Smartcard-Steuerung aus:</source>
      <translation>Choose how smart cards are addressed:</translation>
    </message>
    <message>
      <source>Logging</source>
      <translation>Logging</translation>
    </message>
    <message>
      <source>Wählen Sie den Detaillevel:</source>
      <translation>Choose the level of detail:</translation>
    </message>
    <message>
      <source>Legen Sie die Logdatei fest:</source>
      <translation>Set the log file:</translation>
    </message>
    <message>
      <source>Fortgeschrittener Modus aktiviert:</source>
      <translation>Advanced mode enabled:</translation>
    </message>
    <message>
      <source>Die Liste der Kartenleser konnte nicht in %1 gespeichert werden.</source>
      <translation>The list of card readers could not be stored in %1.</translation>
    </message>
    <message>
      <source>Der Ordner der Logdatei ist nicht vorhanden. Bitte legen Sie die Logdatei in einem vorhandenen Ordner fest.</source>
      <translation>The log file's folder does not exist. Please set a log file in an existing folder.</translation>
    </message>
    <message>
      <source>Die Einstellungen des Smartcard-Moduls konnten nicht in %1 gespeichert werden.</source>
      <translation>The smartcard module's settings could not be stored in %1.</translation>
    </message>
  </context>
  <context>
    <name>CSpoolSettingsPage</name>
    <message>
      <source>Verbindungstest</source>
      <translation>Connection test</translation>
    </message>
    <message>
      <source>Datasource:</source>
      <translation>Data source:</translation>
    </message>
    <message>
      <source>Kennung:</source>
      <translation>User:</translation>
    </message>
    <message>
      <source>Passwort:</source>
      <translation>Password:</translation>
    </message>
    <message>
      <source>Aktualisieren</source>
      <translation>Refresh</translation>
    </message>
  </context>
  <context>
    <name>CZvproSettingsPage</name>
    <message>
      <source>Knoten-ID für ZorvalisPro-Vorgangssteuerung</source>
      <translation>Node ID for ZorvalisPro process control</translation>
    </message>
    <message>
      <source>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einem ZorvalisPro Standort konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</source>
      <translation>To use this function, you must have configured a connection to a ZorvalisPro site.  The DSN used to access the process database must be configured successfully.</translation>
    </message>
    <message>
      <source>Standort:</source>
      <translation>Site:</translation>
    </message>
    <message>
      <source>Knoten-ID:</source>
      <translation>Node ID:</translation>
    </message>
  </context>
  <context>
    <name>CSOAPSettingsPage</name>
    <message>
      <source>Verbindungseinstellung für Web Service-Vorgangssteuerung</source>
      <translation>Connection settings for web service process control</translation>
    </message>
    <message>
      <source>Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einer Zorvalis-SOAP-Servicedatenbank konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein.</source>
      <translation>To use this function, you must have configured a connection to a Zorvalis SOAP service database.  The DSN used to access the process database must be configured successfully.</translation>
    </message>
    <message>
      <source>Konnektor:</source>
      <translation>Connector:</translation>
    </message>
  </context>
</TS>
