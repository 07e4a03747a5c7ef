-- The nameplate database read by the schema upgrade.
CREATE TABLE NamePlate (Form LONG, Volts DOUBLE, amps DOUBLE, kh DOUBLE);
CREATE INDEX NamePlate_Form ON NamePlate (Form);
CREATE TABLE dorvan (primary1 DOUBLE, primary2 TEXT, description TEXT);
