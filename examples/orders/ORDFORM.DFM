object frmOrder: TQELForm
  Left = 60
  Top = 40
  Width = 520
  Height = 420
  Caption = 'Orders'
  OpenFiles = 'OPENFILES'
  object lblOrder: TLabel
    Left = 16
    Top = 20
    Caption = 'Order'
  end
  object edOrder: TQELENTER
    Left = 120
    Top = 16
    Width = 80
    Height = 21
    FieldName = 'ORDNO'
    AllowedChrs = '0123456789'
    ValidExpr = 'VAL(ORDNO) >= 100000'
    ValidCheckOnExit = True
    ValidMsg = 'An order number has six digits.'
    TabOrder = 0
  end
  object lblCustomer: TLabel
    Left = 16
    Top = 50
    Caption = 'Customer'
  end
  object edCustomer: TQELENTER
    Left = 120
    Top = 46
    Width = 80
    Height = 21
    FieldName = 'OCUST'
    AllowedChrs = '0123456789'
    ValidExpr = 'TRIM(OCUST) = "" .OR. KNOWNCUSTOMER()'
    ValidCheckOnExit = True
    ValidMsg = 'There is no customer of this number.'
    TabOrder = 1
  end
  object edName: TQELENTER
    Left = 210
    Top = 46
    Width = 200
    Height = 21
    FieldName = 'CNAME'
    ReadOnly = True
    TabStop = False
  end
  object lblLines: TLabel
    Left = 16
    Top = 80
    Caption = 'Lines of the order'
  end
  object grdLines: TQELDataGrid
    Left = 16
    Top = 98
    Width = 480
    Height = 180
    TabOrder = 2
    ColCount = 3
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]
    Navigation.AdvanceAtEnd = True
    Columns = <
      item
        Name = 'colItem'
        FieldName = 'LITEM'
        Header = 'Item'
        Width = 260
      end
      item
        Name = 'colQty'
        FieldName = 'LQTY'
        Header = 'Qty'
        Width = 60
        AllowedChrs = '0123456789'
      end
      item
        Name = 'colPrice'
        FieldName = 'LPRICE'
        Header = 'Price each'
        Width = 100
        AllowedChrs = '0123456789.'
      end>
  end
  object btnAddLine: TButton
    Left = 16
    Top = 286
    Width = 80
    Height = 25
    Caption = 'Add line'
    TabStop = False
  end
  object lblTotal: TLabel
    Left = 300
    Top = 290
    Caption = 'Total'
  end
  object edTotal: TQELENTER
    Left = 380
    Top = 286
    Width = 116
    Height = 21
    FieldName = 'TOTAL'
    ReadOnly = True
    TabStop = False
  end
  object lblBrowse: TLabel
    Left = 16
    Top = 376
    Caption = 'Browse the orders'
  end
  object navOrders: TQELNavigator
    Left = 160
    Top = 370
    Width = 120
    Height = 25
    VisibleButtons = [nbFirst, nbPrior, nbNext, nbLast]
  end
  object btnNew: TButton
    Left = 16
    Top = 326
    Width = 80
    Height = 25
    Caption = 'New'
    TabOrder = 3
  end
  object btnSave: TButton
    Left = 112
    Top = 326
    Width = 80
    Height = 25
    Caption = 'Save'
    TabOrder = 4
  end
  object btnDelete: TButton
    Left = 208
    Top = 326
    Width = 80
    Height = 25
    Caption = 'Delete'
    TabOrder = 5
  end
  object btnPrint: TButton
    Left = 304
    Top = 326
    Width = 80
    Height = 25
    Caption = 'Print'
    TabOrder = 6
  end
  object btnClose: TButton
    Left = 400
    Top = 326
    Width = 80
    Height = 25
    Caption = 'Close'
    TabOrder = 7
  end
end
