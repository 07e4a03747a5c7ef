-- The station database, written in the dialect the station's SQL uses.
-- One statement per line group, each ending with ";" at the end of a line.

-- Meter forms and their value lists
CREATE TABLE form (formid COUNTER, name TEXT, description TEXT, formnumber TEXT, c TEXT, kh TEXT,
  phases TEXT, stators TEXT, wires TEXT, amps DOUBLE, mtrh TEXT, volts DOUBLE,
  diskOn LONG, KYZOn LONG, demandOn LONG, referenceOn LONG,
  WHOn LONG, VAHOn LONG, QHOn LONG, VARHOn LONG,
  allOn LONG, leftOn LONG, centerOn LONG, rightOn LONG, leftCenterOn LONG, centerRightOn LONG, leftRightOn LONG,
  ABCOn LONG, CBAOn LONG, singlePhaseOn LONG,
  flOn LONG, llOn LONG, pfOn LONG, ctOn LONG,
  phaseAVoltsAngleOn LONG, phaseBVoltsAngleOn LONG, phaseCVoltsAngleOn LONG,
  phaseAVoltsAbsoluteOn LONG, phaseBVoltsAbsoluteOn LONG, phaseCVoltsAbsoluteOn LONG,
  phaseAAmpsAngleOn LONG, phaseBAmpsAngleOn LONG, phaseCampsAngleOn LONG,
  phaseAAmpsAbsoluteOn LONG, phaseBAmpsAbsoluteOn LONG, phaseCAmpsAbsoluteOn LONG,
  defaultVa TEXT, defaultVb TEXT, defaultVc TEXT, defaultVaPhase TEXT, defaultVbPhase TEXT, defaultVcPhase TEXT,
  defaultIa TEXT, defaultIb TEXT, defaultIc TEXT, defaultIaPhase TEXT, defaultIbPhase TEXT, defaultIcPhase TEXT);
CREATE INDEX form_name ON form (name);
CREATE INDEX form_formnumber ON form (formnumber);
CREATE TABLE formvolts (formid LONG, volts DOUBLE, CONSTRAINT formvolts_key PRIMARY KEY (formid, volts));
CREATE TABLE formamps (formid LONG, amps DOUBLE, CONSTRAINT formamps_key PRIMARY KEY (formid, amps));
CREATE TABLE formmtrh (formid LONG, mtrh DOUBLE, CONSTRAINT formmtrh_key PRIMARY KEY (formid, mtrh));

-- Pick lists
CREATE TABLE manufacturer (name TEXT);
CREATE TABLE typeModel (name TEXT);
CREATE TABLE class (name TEXT);
CREATE TABLE dials (name TEXT);
CREATE TABLE rr (name TEXT);
CREATE TABLE kr (name TEXT);
CREATE TABLE pkh (name TEXT);

-- Meter plans and groups
CREATE TABLE Groups (GroupID COUNTER, GroupName TEXT);
CREATE TABLE MeterPlan (formid LONG, MeterPlanID LONG, GroupID LONG, PlanName TEXT,
  amps SINGLE, volts SINGLE, mtrh TEXT,
  manufacturer TEXT, TypeModel TEXT, Class TEXT, Dials TEXT, rr TEXT, kr TEXT, pkh TEXT, dwell LONG,
  CONSTRAINT MeterPlan_key PRIMARY KEY (formid, MeterPlanID));
CREATE INDEX MeterPlan_PlanName ON MeterPlan (PlanName);
CREATE INDEX MeterPlan_GroupID ON MeterPlan (GroupID);

-- Subtests and plan-level settings
CREATE TABLE testd (testid LONG, MeterPlanID LONG, testdd LONG,
  testType TEXT, energyUnit TEXT, meterElement TEXT, load TEXT, revs TEXT, rotation TEXT, phaseRotation TEXT,
  phaseAVoltsAngle DOUBLE, phaseBVoltsAngle DOUBLE, phaseCVoltsAngle DOUBLE,
  phaseAAbsoluteVolts DOUBLE, phaseBAbsoluteVolts DOUBLE, phaseCAbsoluteVolts DOUBLE,
  phaseAAmpsAngle DOUBLE, phaseBAmpsAngle DOUBLE, phaseCAmpsAngle DOUBLE,
  phaseAAbsoluteAmps DOUBLE, phaseBAbsoluteAmps DOUBLE, phaseCAbsoluteAmps DOUBLE,
  CONSTRAINT testd_key PRIMARY KEY (testid, MeterPlanID, testdd));
CREATE TABLE testdisk (testid LONG, MeterPlanID LONG, flagsPerRev LONG,
  CONSTRAINT testdisk_key PRIMARY KEY (testid, MeterPlanID));
CREATE TABLE testkyz (testid LONG, MeterPlanID LONG, pulseSource LONG, pulseType TEXT,
  pulseConstant LONG, pulseConstantValue TEXT, manufacturer TEXT, typeModel TEXT, serial TEXT, comment TEXT,
  CONSTRAINT testkyz_key PRIMARY KEY (testid, MeterPlanID));
CREATE TABLE testdemand (testid LONG, MeterPlanID LONG, demandUnits LONG, demand TEXT, dialReading TEXT,
  serial TEXT, comment TEXT, mfrType TEXT, register TEXT, fullScale TEXT, scale TEXT, regularConstant TEXT,
  CONSTRAINT testdemand_key PRIMARY KEY (testid, MeterPlanID));
CREATE TABLE testtype (testtype TEXT, value LONG);
CREATE TABLE testh (formid LONG, selectlimits TEXT, CONSTRAINT testh_key PRIMARY KEY (formid));

-- Pass/fail limit sets
CREATE TABLE SelectLimit (limitid COUNTER, limitDescription TEXT, reportResults YESNO,
  flUpper SINGLE, flLower SINGLE, llUpper SINGLE, llLower SINGLE, pfUpper SINGLE, pfLower SINGLE,
  elementUpper SINGLE, elementLower SINGLE, demandUpper SINGLE, demandLower SINGLE, balance DOUBLE,
  flWeight SHORT, llWeight SHORT, pfWeight SHORT);
CREATE INDEX SelectLimit_limitDescription ON SelectLimit (limitDescription);

-- Notes, user fields, per-plan times
CREATE TABLE opnotes (formid LONG, MeterPlanID LONG, notes TEXT, CONSTRAINT opnotes_key PRIMARY KEY (formid));
CREATE TABLE userfield (formid LONG,
  user1name TEXT, user2name TEXT, user3name TEXT, user4name TEXT, user5name TEXT,
  user6name TEXT, user7name TEXT, user8name TEXT, user9name TEXT, user10name TEXT,
  user1val TEXT, user2val TEXT, user3val TEXT, user4val TEXT, user5val TEXT,
  user6val TEXT, user7val TEXT, user8val TEXT, user9val TEXT, user10val TEXT,
  CONSTRAINT userfield_key PRIMARY KEY (formid));
CREATE TABLE multiunit (formid INT, meterplanid INT, calid INT, dwell INT, warmup INT,
  CONSTRAINT multiunit_key PRIMARY KEY (MeterPlanID, calid, formid));

-- Station options; the key 1 row holds them and the schema version
CREATE TABLE Options (key COUNTER, version LONG,
  analysisDataLog YESNO, storeAsLeft YESNO, storeAsFound YESNO, automaticSaveOption SHORT,
  meterWarmup LONG, slewValue DOUBLE, querytime LONG,
  ignoreSocketChanges YESNO, autoStart YESNO, selectCustom YESNO, runAllSub YESNO,
  enableSlewing YESNO, simpleNotification YESNO, comPort LONG, Speed LONG, min SHORT, max SHORT, first LONG, second LONG,
  BarcodeSwap YESNO, dorvancode TEXT, location TEXT, seal TEXT, combogroup TEXT, percenterror TEXT);

-- Operators
CREATE TABLE l (name TEXT, password TEXT, accesslevel LONG, CONSTRAINT l_key PRIMARY KEY (name));

-- Codes and per-meter entries
CREATE TABLE ErrorCd (ErrorCode TEXT, Description TEXT, CONSTRAINT ErrorCd_key PRIMARY KEY (ErrorCode));
CREATE TABLE misc (meterid TEXT, secondaryid TEXT, batch TEXT, locationCode TEXT, sealCode TEXT,
  testTypeCode TEXT, troubleCode TEXT, meterComment TEXT,
  CONSTRAINT misc_key PRIMARY KEY (meterid, secondaryid));
CREATE TABLE dorvan (primary1 DOUBLE, primary2 TEXT, description TEXT);
CREATE INDEX dorvan_primary1 ON dorvan (primary1);

-- RUD test codes
CREATE TABLE rud (TestCode TEXT, Form TEXT, Volts SINGLE, TA SINGLE, Kh SINGLE,
  CONSTRAINT rud_key PRIMARY KEY (TestCode));

-- Calibration
CREATE TABLE calh (calid COUNTER, title TEXT, ke DOUBLE, comport LONG, formid LONG, meterplanid LONG,
  slewvalue LONG, enableSlewing YESNO);
CREATE TABLE cald (calid LONG, energy TEXT, phase TEXT, phaseangle DOUBLE, voltage DOUBLE, current DOUBLE,
  percentcorrect DOUBLE, temp SINGLE,
  CONSTRAINT cald_key PRIMARY KEY (calid, energy, phase, phaseangle, voltage, current));
-- When a set's correction factors were last stored (YYYY-MM-DD HH:MM:SS)
CREATE TABLE CalibrationStored (calid LONG, StoredAt TEXT,
  CONSTRAINT CalibrationStored_key PRIMARY KEY (calid));
CREATE TABLE calvolt (calid LONG, energy TEXT, calvolt DOUBLE, CONSTRAINT calvolt_key PRIMARY KEY (calid, energy, calvolt));
CREATE TABLE calamp (calid LONG, energy TEXT, calamp DOUBLE, CONSTRAINT calamp_key PRIMARY KEY (calid, energy, calamp));
CREATE TABLE calphase (calid LONG, energy TEXT, calphase DOUBLE, CONSTRAINT calphase_key PRIMARY KEY (calid, energy, calphase));
CREATE TABLE tempcal (energy TEXT, phase TEXT, phaseangle TEXT, voltage TEXT, current TEXT, cal DOUBLE);

-- Test-set data: rows of the range tables are kept in ascending range order,
-- because the first row a range query yields decides.
CREATE TABLE voltrange (range DOUBLE, voltrange DOUBLE, rangedetail TEXT);
CREATE TABLE amprange (range DOUBLE, amprange DOUBLE, rangedetail TEXT, TestType LONG);
CREATE TABLE currentfactor (currentfactor LONG, value DOUBLE, CONSTRAINT currentfactor_key PRIMARY KEY (currentfactor));
CREATE TABLE CurrentNotUsed (phase TEXT, formNumber LONG, description TEXT);
CREATE TABLE Testset (TestSetID LONG, Description TEXT, CONSTRAINT Testset_key PRIMARY KEY (TestSetID));

-- Results
CREATE TABLE StoredResults (MeterID TEXT, SecondaryID TEXT, testID LONG, testdd LONG, MeterPlanID LONG,
  AsFound SINGLE, AsLeft SINGLE, RegisterAsFound TEXT, RegisterAsLeft TEXT, PassFail TEXT,
  CONSTRAINT StoredResults_key PRIMARY KEY (MeterID, SecondaryID, testID, testdd, MeterPlanID));
CREATE INDEX StoredResults_SecondaryID ON StoredResults (SecondaryID);
CREATE INDEX StoredResults_Failed ON StoredResults (MeterID, SecondaryID) WHERE PassFail = "FAIL";
CREATE TABLE RGeneralInformation (MeterID TEXT, SecondaryID TEXT, TestTypeCode TEXT, TroubleCode TEXT,
  OperatorID TEXT, TestPlanName TEXT, BatchNumber TEXT, SealCode TEXT, LocationCode TEXT, TestDate TEXT,
  StartTime TEXT, StopTime TEXT, FailureCode TEXT,
  CONSTRAINT RGeneralInformation_key PRIMARY KEY (MeterID, SecondaryID));
CREATE INDEX RGeneralInformation_TestDay ON RGeneralInformation ((substr(TestDate, 7, 4) || "-" || substr(TestDate, 1, 2) || "-" || substr(TestDate, 4, 2)), StartTime, MeterID, SecondaryID);
CREATE TABLE RNamePlate (MeterID TEXT, SecondaryID TEXT, Dials TEXT, MeterForm TEXT, Kh TEXT, PKh TEXT,
  MeterClass TEXT, TypeModel TEXT, Comment TEXT, Voltage TEXT, TestCurrent TEXT, Hertz TEXT,
  Manufacturer TEXT, Kr TEXT, Rr TEXT, Wires TEXT, Phase TEXT,
  CONSTRAINT RNamePlate_key PRIMARY KEY (MeterID, SecondaryID));
CREATE TABLE RMeasurements (MeterID TEXT, SecondaryID TEXT,
  AsFoundFL DOUBLE, AsFoundPF DOUBLE, AsFoundLL DOUBLE, AsFoundFLLeft DOUBLE, AsFoundPFLeft DOUBLE,
  AsFoundFLCtr DOUBLE, AsFoundPFCtr DOUBLE, AsFoundFLRight DOUBLE, AsFoundPFRight DOUBLE,
  AsLeftFL DOUBLE, AsLeftPF DOUBLE, AsLeftLL DOUBLE, AsLeftFLLeft DOUBLE, AsLeftPFLeft DOUBLE,
  AsLeftFLCtr DOUBLE, AsLeftPFCtr DOUBLE, AsLeftFLRight DOUBLE, AsLeftPFRight DOUBLE,
  AsFoundDmd DOUBLE, AsLeftFLDmd DOUBLE, KwhAsLeft DOUBLE, KwHAsFound DOUBLE,
  AveAccAsLeft DOUBLE, AveAccAsFound DOUBLE,
  CONSTRAINT RMeasurements_key PRIMARY KEY (MeterID, SecondaryID));
CREATE TABLE RDemandData (MeterID TEXT, SecondaryID TEXT, Class TEXT, DemandInterval TEXT, Kr TEXT,
  TypeModel TEXT, Comment TEXT, SerialNumber TEXT, DemandFullScale TEXT, Manufacturer TEXT, AsFoundMaxKW TEXT,
  CONSTRAINT RDemandData_key PRIMARY KEY (MeterID, SecondaryID));
CREATE TABLE RPulseInitiator (MeterID TEXT, SecondaryID TEXT, SerialNumber TEXT, TypeModel TEXT,
  Comment TEXT, Manufacturer TEXT,
  CONSTRAINT RPulseInitiator_key PRIMARY KEY (MeterID, SecondaryID));

-- Earlier tests of a meter, moved here whole when a store replaces them: each
-- result table's columns after the meter's visit number (1 for its first test)
-- and when it was replaced (YYYY-MM-DD HH:MM:SS)
CREATE TABLE StoredResultsHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  testID LONG, testdd LONG, MeterPlanID LONG,
  AsFound SINGLE, AsLeft SINGLE, RegisterAsFound TEXT, RegisterAsLeft TEXT, PassFail TEXT,
  CONSTRAINT StoredResultsHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit, testID, testdd, MeterPlanID));
CREATE TABLE RGeneralInformationHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  TestTypeCode TEXT, TroubleCode TEXT,
  OperatorID TEXT, TestPlanName TEXT, BatchNumber TEXT, SealCode TEXT, LocationCode TEXT, TestDate TEXT,
  StartTime TEXT, StopTime TEXT, FailureCode TEXT,
  CONSTRAINT RGeneralInformationHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit));
CREATE INDEX RGeneralInformationHistory_TestDay ON RGeneralInformationHistory ((substr(TestDate, 7, 4) || "-" || substr(TestDate, 1, 2) || "-" || substr(TestDate, 4, 2)), StartTime, MeterID, SecondaryID, Visit);
CREATE TABLE RNamePlateHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  Dials TEXT, MeterForm TEXT, Kh TEXT, PKh TEXT,
  MeterClass TEXT, TypeModel TEXT, Comment TEXT, Voltage TEXT, TestCurrent TEXT, Hertz TEXT,
  Manufacturer TEXT, Kr TEXT, Rr TEXT, Wires TEXT, Phase TEXT,
  CONSTRAINT RNamePlateHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit));
CREATE TABLE RMeasurementsHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  AsFoundFL DOUBLE, AsFoundPF DOUBLE, AsFoundLL DOUBLE, AsFoundFLLeft DOUBLE, AsFoundPFLeft DOUBLE,
  AsFoundFLCtr DOUBLE, AsFoundPFCtr DOUBLE, AsFoundFLRight DOUBLE, AsFoundPFRight DOUBLE,
  AsLeftFL DOUBLE, AsLeftPF DOUBLE, AsLeftLL DOUBLE, AsLeftFLLeft DOUBLE, AsLeftPFLeft DOUBLE,
  AsLeftFLCtr DOUBLE, AsLeftPFCtr DOUBLE, AsLeftFLRight DOUBLE, AsLeftPFRight DOUBLE,
  AsFoundDmd DOUBLE, AsLeftFLDmd DOUBLE, KwhAsLeft DOUBLE, KwHAsFound DOUBLE,
  AveAccAsLeft DOUBLE, AveAccAsFound DOUBLE,
  CONSTRAINT RMeasurementsHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit));
CREATE TABLE RDemandDataHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  Class TEXT, DemandInterval TEXT, Kr TEXT,
  TypeModel TEXT, Comment TEXT, SerialNumber TEXT, DemandFullScale TEXT, Manufacturer TEXT, AsFoundMaxKW TEXT,
  CONSTRAINT RDemandDataHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit));
CREATE TABLE RPulseInitiatorHistory (MeterID TEXT, SecondaryID TEXT, Visit LONG, ReplacedAt TEXT,
  SerialNumber TEXT, TypeModel TEXT,
  Comment TEXT, Manufacturer TEXT,
  CONSTRAINT RPulseInitiatorHistory_key PRIMARY KEY (MeterID, SecondaryID, Visit));

-- Scratch tables of the running meter
CREATE TABLE tmeasure (load TEXT, element TEXT, asleft DOUBLE, asfound DOUBLE, Type TEXT);
CREATE TABLE temp (form TEXT, volta TEXT, voltb TEXT, voltc TEXT, ampa TEXT, ampb TEXT, ampc TEXT,
  voltphasea TEXT, voltphaseb TEXT, voltphasec TEXT, ampphasea TEXT, ampphaseb TEXT, ampphasec TEXT,
  type TEXT, load TEXT, tempdate TEXT, temptime TEXT, measure SINGLE, weight DOUBLE);
CREATE INDEX temp_load ON temp (load);
CREATE TABLE StoreReference (first TEXT, second TEXT, form TEXT, volta TEXT, voltb TEXT, voltc TEXT,
  ampa TEXT, ampb TEXT, ampc TEXT, voltphasea TEXT, voltphaseb TEXT, voltphasec TEXT,
  ampphasea TEXT, ampphaseb TEXT, ampphasec TEXT, tempdate TEXT, temptime TEXT, measure SINGLE);
CREATE INDEX StoreReference_first_second ON StoreReference (first, second);
