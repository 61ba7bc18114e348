<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>korvelo::StageWindow</name>
    <message>
        <location filename="../stagewindow.cpp" line="59"/>
        <source>in tune</source>
        <translation>gestimmt</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="62"/>
        <source>1 cent flat</source>
        <translation>1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="62"/>
        <source>%1 cents flat</source>
        <translation>%1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="63"/>
        <source>1 cent sharp</source>
        <translation>1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="63"/>
        <source>%1 cents sharp</source>
        <translation>%1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="69"/>
        <source>%1 s ago</source>
        <translation>vor %1 s</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="70"/>
        <source>%1 min ago</source>
        <translation>vor %1 min</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="97"/>
        <source>Korvelo stage view</source>
        <translation>Korvelo Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="109"/>
        <source>The input is lost (%1); trying again.</source>
        <translation>Der Eingang ist verloren (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="139"/>
        <source>Chromatic</source>
        <translation>Chromatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="140"/>
        <source>Tuning</source>
        <translation>Stimmung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="141"/>
        <source>&amp;Mode:</source>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="145"/>
        <source>Own tunings</source>
        <translation>Eigene Stimmungen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="146"/>
        <source>&amp;Instrument:</source>
        <translation>&amp;Instrument:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="149"/>
        <source>&amp;Tuning:</source>
        <translation>S&amp;timmung:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="150"/>
        <source>&amp;New tuning...</source>
        <translation>&amp;Neue Stimmung...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="158"/>
        <source>A4 &amp;reference:</source>
        <translation>&amp;Kammerton A4:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="165"/>
        <source>In&amp;put:</source>
        <translation>&amp;Eingang:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="173"/>
        <source>Input level</source>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="174"/>
        <source>Level:</source>
        <translation>Pegel:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="176"/>
        <source>Mute &amp;speakers while tuning</source>
        <translation>Lautsprecher beim Stimmen &amp;stummschalten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="179"/>
        <source>&amp;Large text</source>
        <translation>&amp;Große Schrift</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="182"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="204"/>
        <location filename="../stagewindow.cpp" line="472"/>
        <source>no reading</source>
        <translation>keine Messung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="208"/>
        <source>Strobe</source>
        <translation>Stroboskop</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="292"/>
        <source>Default input</source>
        <translation>Standardeingang</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="362"/>
        <source>&amp;Auto</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="436"/>
        <location filename="../stagewindow.cpp" line="448"/>
        <source>%1 c</source>
        <translation>%1 ct</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="437"/>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="460"/>
        <source>%1 Hz, %2 cents</source>
        <translation>%1 Hz, %2 Cent</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="475"/>
        <source>String %1 (%2)</source>
        <translation>Saite %1 (%2)</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="476"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="503"/>
        <source>Listening...</source>
        <translation>Hört zu...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="505"/>
        <source>The input cannot be opened (%1); trying again.</source>
        <translation>Der Eingang lässt sich nicht öffnen (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="517"/>
        <source>The input cannot be chosen: %1</source>
        <translation>Der Eingang lässt sich nicht wählen: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="555"/>
        <location filename="../stagewindow.cpp" line="558"/>
        <location filename="../stagewindow.cpp" line="566"/>
        <source>New tuning</source>
        <translation>Neue Stimmung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="555"/>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="559"/>
        <source>Notes, lowest string first (for example D2 A2 D3 G3 B3 E4):</source>
        <translation>Töne, tiefste Saite zuerst (zum Beispiel D2 A2 D3 G3 B3 E4):</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="566"/>
        <source>The tuning is not kept: %1</source>
        <translation>Die Stimmung wird nicht gespeichert: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="589"/>
        <source>Stage view help</source>
        <translation>Hilfe zur Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="590"/>
        <source>The stage view listens from the moment it opens.

Keys:
F1	this help
1 to 9	fix the string of that number
0	choose the string from the reading
Ctrl+M	chromatic or tuning mode
Alt+ the underlined letter	go to that control
Tab	next control
Ctrl+Q	close</source>
        <translation>Die Bühnenansicht hört zu, sobald sie offen ist.

Tasten:
F1	diese Hilfe
1 bis 9	die Saite dieser Nummer festlegen
0	die Saite aus der Messung wählen
Strg+M	chromatischer Modus oder Stimmungsmodus
Alt+ der unterstrichene Buchstabe	zu diesem Element
Tab	nächstes Element
Strg+Q	schließen</translation>
    </message>
</context>
<context>
    <name>korvelo::StageWindow</name>
    <message>
        <location filename="../stagewindow.cpp" line="42"/>
        <source>Guitar</source>
        <translation>Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="43"/>
        <source>7-string guitar</source>
        <translation>7-saitige Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="44"/>
        <source>Bass, 4 strings</source>
        <translation>Bass, 4 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="45"/>
        <source>Bass, 5 strings</source>
        <translation>Bass, 5 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="46"/>
        <source>Ukulele</source>
        <translation>Ukulele</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="47"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="48"/>
        <source>Drop A</source>
        <translation>Drop A</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="49"/>
        <source>Drop D</source>
        <translation>Drop D</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="50"/>
        <source>Low G</source>
        <translation>Tiefes G</translation>
    </message>
    <message>
        <source>&amp;Delete tuning</source>
        <translation>Stimmung &amp;löschen</translation>
    </message>
    <message>
        <source>Delete tuning</source>
        <translation>Stimmung löschen</translation>
    </message>
    <message>
        <source>Delete the tuning &quot;%1&quot;?</source>
        <translation>Die Stimmung „%1“ löschen?</translation>
    </message>
</context>
</TS>
