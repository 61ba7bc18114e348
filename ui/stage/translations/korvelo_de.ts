<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>korvelo::StageWindow</name>
    <message>
        <location filename="../stagewindow.cpp" line="86"/>
        <source>in tune</source>
        <translation>gestimmt</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="89"/>
        <source>1 cent flat</source>
        <translation>1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="89"/>
        <source>%1 cents flat</source>
        <translation>%1 Cent zu tief</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="90"/>
        <source>1 cent sharp</source>
        <translation>1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="90"/>
        <source>%1 cents sharp</source>
        <translation>%1 Cent zu hoch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="104"/>
        <source>%1 s ago</source>
        <translation>vor %1 s</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="105"/>
        <source>%1 min ago</source>
        <translation>vor %1 min</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="144"/>
        <source>Korvelo stage view</source>
        <translation>Korvelo Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="156"/>
        <source>The input is lost (%1); trying again.</source>
        <translation>Der Eingang ist verloren (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="179"/>
        <source>&amp;Controls...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="180"/>
        <source>The mode, instrument, tuning, input and the other settings</source>
        <translation>Modus, Instrument, Stimmung, Eingang und die übrigen Einstellungen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="218"/>
        <source>Chromatic</source>
        <translation>Chromatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="221"/>
        <source>Tuning</source>
        <comment>the mode that reads the strings of a tuning</comment>
        <translation>Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="223"/>
        <source>Strum</source>
        <comment>the mode that reads every string from one strum</comment>
        <translation>Akkord</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="225"/>
        <source>&amp;Mode:</source>
        <translation>&amp;Modus:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="227"/>
        <source>Own tunings</source>
        <translation>Eigene Stimmungen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="228"/>
        <source>&amp;Instrument:</source>
        <translation>&amp;Instrument:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="231"/>
        <source>&amp;Tuning:</source>
        <translation>S&amp;timmung:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="232"/>
        <source>&amp;New tuning...</source>
        <translation>&amp;Neue Stimmung...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="234"/>
        <source>&amp;Delete tuning</source>
        <translation>Stimmung &amp;löschen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="241"/>
        <source>A4 &amp;reference:</source>
        <translation>&amp;Kammerton A4:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="245"/>
        <source>N&amp;ote names:</source>
        <translation>N&amp;otennamen:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="253"/>
        <source>In&amp;put:</source>
        <translation>&amp;Eingang:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="257"/>
        <source>Input level</source>
        <translation>Eingangspegel</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="259"/>
        <source>Level:</source>
        <translation>Pegel:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="260"/>
        <source>Mute &amp;speakers while tuning</source>
        <translation>Lautsprecher beim Stimmen &amp;stummschalten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="262"/>
        <source>&amp;Large text</source>
        <translation>&amp;Große Schrift</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="264"/>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="294"/>
        <location filename="../stagewindow.cpp" line="633"/>
        <source>no reading</source>
        <translation>keine Messung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="298"/>
        <source>Strobe</source>
        <translation>Stroboskop</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="448"/>
        <source>Default input</source>
        <translation>Standardeingang</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="493"/>
        <source>&amp;Auto</source>
        <translation>&amp;Automatisch</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="623"/>
        <source>%1 Hz, %2 cents</source>
        <translation>%1 Hz, %2 Cent</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="636"/>
        <source>String %1 (%2)</source>
        <translation>Saite %1 (%2)</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="638"/>
        <source>%1: %2 sounds, %3</source>
        <translation>%1: %2 klingt, %3</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="639"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="666"/>
        <source>Listening...</source>
        <translation>Hört zu...</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="668"/>
        <source>The input cannot be opened (%1); trying again.</source>
        <translation>Der Eingang lässt sich nicht öffnen (%1); neuer Versuch folgt.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="680"/>
        <source>The input cannot be chosen: %1</source>
        <translation>Der Eingang lässt sich nicht wählen: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="719"/>
        <source>%1 c</source>
        <translation>%1 ct</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="724"/>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="732"/>
        <source>1 semitone above %1</source>
        <translation>1 Halbton über %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="732"/>
        <source>%1 semitones above %2</source>
        <translation>%1 Halbtöne über %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="733"/>
        <source>1 semitone below %1</source>
        <translation>1 Halbton unter %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="733"/>
        <source>%1 semitones below %2</source>
        <translation>%1 Halbtöne unter %2</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="826"/>
        <location filename="../stagewindow.cpp" line="833"/>
        <location filename="../stagewindow.cpp" line="838"/>
        <location filename="../stagewindow.cpp" line="847"/>
        <source>New tuning</source>
        <translation>Neue Stimmung</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="826"/>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="834"/>
        <source>The tuning is not kept: at most %1 own tunings are kept; delete one first.</source>
        <translation>Die Stimmung wird nicht gespeichert: höchstens %1 eigene Stimmungen werden gespeichert; erst eine löschen.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="839"/>
        <source>Notes, lowest string first (for example D2 A2 D3 G3 B3 E4):</source>
        <translation>Töne, tiefste Saite zuerst (zum Beispiel D2 A2 D3 G3 B3 E4):</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="847"/>
        <source>The tuning is not kept: %1</source>
        <translation>Die Stimmung wird nicht gespeichert: %1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="868"/>
        <source>Delete tuning</source>
        <translation>Stimmung löschen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="868"/>
        <source>Delete the tuning &quot;%1&quot;?</source>
        <translation>Die Stimmung „%1“ löschen?</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="881"/>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="881"/>
        <source>this help</source>
        <translation>diese Hilfe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="882"/>
        <source>1 to 9</source>
        <translation>1 bis 9</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="882"/>
        <source>fix the string of that number</source>
        <translation>die Saite dieser Nummer festlegen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="883"/>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="883"/>
        <source>choose the string from the reading</source>
        <translation>die Saite aus der Messung wählen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="884"/>
        <source>Ctrl+M</source>
        <translation>Strg+M</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="884"/>
        <source>chromatic or tuning mode</source>
        <translation>chromatischer Modus oder Saitenmodus</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="885"/>
        <source>Alt+ the underlined letter</source>
        <translation>Alt+ der unterstrichene Buchstabe</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="885"/>
        <source>go to that control</source>
        <translation>zu diesem Element</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="886"/>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="886"/>
        <source>next control</source>
        <translation>nächstes Element</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="887"/>
        <source>Ctrl+Q</source>
        <translation>Strg+Q</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="887"/>
        <source>close</source>
        <translation>schließen</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="893"/>
        <source>Stage view help</source>
        <translation>Hilfe zur Bühnenansicht</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="895"/>
        <source>The stage view listens from the moment it opens.</source>
        <translation>Die Bühnenansicht hört zu, sobald sie offen ist.</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="896"/>
        <source>Keys:</source>
        <translation>Tasten:</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="46"/>
        <source>Guitar</source>
        <translation>Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="47"/>
        <source>7-string guitar</source>
        <translation>7-saitige Gitarre</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="48"/>
        <source>Bass, 4 strings</source>
        <translation>Bass, 4 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="49"/>
        <source>Bass, 5 strings</source>
        <translation>Bass, 5 Saiten</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="50"/>
        <source>Ukulele</source>
        <translation>Ukulele</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="51"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="52"/>
        <source>Drop A</source>
        <translation>Drop A</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="53"/>
        <source>Drop D</source>
        <translation>Drop D</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="54"/>
        <source>Low G</source>
        <translation>Tiefes G</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="55"/>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="56"/>
        <source>All down by one half note</source>
        <translation>Alle einen Halbton tiefer</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="57"/>
        <source>All down by two half notes</source>
        <translation>Alle zwei Halbtöne tiefer</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="58"/>
        <source>All up by one half note</source>
        <translation>Alle einen Halbton höher</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="59"/>
        <source>Dropped D</source>
        <translation>Drop D</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="60"/>
        <source>D major</source>
        <translation>D-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="61"/>
        <source>D minor</source>
        <translation>d-Moll</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="62"/>
        <source>D modal</source>
        <translation>D modal</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="63"/>
        <source>C major</source>
        <translation>C-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="64"/>
        <source>G major</source>
        <translation>G-Dur</translation>
    </message>
    <message>
        <location filename="../stagewindow.cpp" line="65"/>
        <source>A major</source>
        <translation>A-Dur</translation>
    </message>
</context>
</TS>
